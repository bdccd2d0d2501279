// Device definition of the H8KES0UU0MER in its FBGA168 package.
#include "../frame/lm_alg.h"
#include "../nand/stdnand.h"

namespace {

// Not const: the engine loads the device ID of the selected die into it, so
// that the ID checks compare each die against its own ID.
DEVPARMS devParms = {
    1,           // Version
    815,         // DeviceCode
    0x6400,      // IdAux
    0xAD,        // ManufacturerID
    0xBC,        // DeviceID
    16,          // DataWidth
    0,           //
    0x10800000,  // DeviceSizeWords
    4096,        // NumSectors
    168,         // PinCount
    185,         // Supply1Level
    800,         // Supply2Level
    170,         // Supply3Level
    0,           //
    30000,       // EraseBusyCount
    750,         // ProgBusyCount
    3,           //
    0x8000,      // BBMarkOffsetOverride
    1,           // Flags1
    0,           // Flags2
    0,           // Flags3
    {0, 0, 0, 0, 0},
};

struct PinAssign {
    u16 pin;
    u16 signal;
    u16 kind;
};

const PinAssign kConnected[] = {
    {79, 1, 10},   {91, 1, 10},   {103, 1, 10},  {119, 1, 10},  {150, 1, 10},  {153, 1, 10},
    {158, 1, 10},  {80, 3, 11},   {92, 3, 11},   {104, 3, 11},  {120, 3, 11},  {127, 3, 11},
    {130, 3, 11},  {135, 3, 11},  {83, 33, 4},   {84, 32, 4},   {87, 35, 4},   {88, 34, 4},
    {95, 37, 4},   {96, 36, 4},   {99, 39, 4},   {100, 38, 4},  {125, 96, 4},  {126, 98, 4},
    {128, 100, 4}, {129, 102, 4}, {148, 97, 4},  {149, 99, 4},  {151, 101, 4}, {152, 103, 4},
    {107, 10, 7},  {108, 9, 5},   {111, 188, 1}, {116, 8, 6},   {157, 189, 1},
};

constexpr DEVPINS MakePins()
{
    DEVPINS p{};
    for (DEVPIN& e : p.pin)
        e = DEVPIN{31, 0};
    for (const PinAssign& a : kConnected)
        p.pin[a.pin - 1] = DEVPIN{a.signal, a.kind};
    return p;
}

DEVPINS devPins = MakePins();

DEVSECTOR devSectors[2] = {
    {0, 0x107FF},
    {0x107EF800, 0x107FFFFF},
};

StdNandParamsPins nandParams = {
    4096,               // DevBlocks
    4096,               // ImageBlocks
    64,                 // PagesPerBlock
    80,                 // BlkBadMax
    1024,               // MainWords
    32,                 // SpareWords
    3,                  // AleStyle: two column and three row cycles
    30,                 // ReadTimeout
    500,                // ResetTimeout
    PIN_NAME_E(10),     // PinWE
    PIN_NAME_E(9),      // PinOE
    PIN_NAME_E(188),    // PinALE
    PIN_NAME_E(189),    // PinCLE
    PIN_NAME_E(8),      // PinCE
    PIN_NAME_E(0),      // PinSE: no adapter select
    nullptr,            // BBSchemeParamName: "Bad block handling type"
    0,                  // HostBlockOffset
    0,                  // NandWaitStates
};

}  // namespace

QVAlgorithm* AlgoCreate()
{
    // No die or area limits; 16-bit bad-block marks on the 16-bit bus.
    StdNand* alg = StdNand::CreateObj(&devParms, &devPins, devSectors, &nandParams, 0, 0, 0, 0, 0, false);
    return alg;
}

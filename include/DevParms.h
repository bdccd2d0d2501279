// Static device records: parameters, package pins and sectors.
#ifndef INCLUDE_DEVPARMS_H
#define INCLUDE_DEVPARMS_H

#include "Types.h"

struct DEVPARMS {
    u32 Version;
    u32 DeviceCode;
    u16 IdAux;
    u16 ManufacturerID;
    u16 DeviceID;
    u8 DataWidth;
    u8 Reserved15;
    u32 DeviceSizeWords;
    u32 NumSectors;
    u16 PinCount;
    u16 Supply1Level;
    u16 Supply2Level;
    u16 Supply3Level;
    u32 Reserved32;
    u32 EraseBusyCount;
    u32 ProgBusyCount;
    u32 Reserved44;
    u32 BBMarkOffsetOverride;
    u32 Flags1;
    u32 Flags2;
    u32 Flags3;
    u32 Reserved64[5];
};
static_assert(sizeof(DEVPARMS) == 84, "DEVPARMS is the host's 84-byte record");

struct DEVPIN {
    u32 signal;
    u32 kind;
};

static const u32 DEV_PIN_COUNT = 168;

struct DEVPINS {
    DEVPIN pin[DEV_PIN_COUNT];
};

struct DEVSECTOR {
    u32 first_word;
    u32 last_word;
};

// The sector table is an array of DEVSECTOR; the host reads it through its
// first entry.
typedef DEVSECTOR DEVSECTORS;

// One group of equal sectors, for a device described by sector groups
// instead of a sector table (the 64-bit geometry): the group's sectors, the
// size of each in bus words, and the word address of its first sector (low
// and high word). The table is an array of groups ended by one of no sectors.
struct DEVSECTORGROUP {
    u32 num_sectors;  // 0 ends the table
    u32 sector_words;
    u32 first_word_lo;
    u32 first_word_hi;
};
typedef DEVSECTORGROUP DEVSECTORGROUPS;

// The 64-bit parameter record; this module hands out none.
struct DEVPARMS_64;

#endif

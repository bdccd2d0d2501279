// Fixed-width types of the module. The module is written for a 32-bit
// big-endian controller; `u32` is the width of the controller's `ulong`.
#ifndef INCLUDE_TYPES_H
#define INCLUDE_TYPES_H

#include <cstddef>
#include <cstdint>

typedef std::uint8_t u8;
typedef std::uint16_t u16;
typedef std::uint32_t u32;
typedef std::uint64_t u64;
typedef std::int8_t s8;
typedef std::int16_t s16;
typedef std::int32_t s32;
typedef std::int64_t s64;

// An address on the controller's 32-bit bus (FPGA registers, page RAM,
// memory-controller registers). Never a host pointer.
typedef u32 BusAddr;

// True when built for the 32-bit controller whose layouts the host relies on.
#define MODULE_TARGET_32BIT (UINTPTR_MAX == 0xFFFFFFFFu)

#endif

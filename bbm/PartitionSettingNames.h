// The names of the partition schemes' host settings: one literal per
// partition and kind, "<family> Partition <n> <kind>" for n = 1 .. 16, as an
// initialiser of a table of 16 names (or of 28 names, n = 1 .. 28):
//
//   const char* const kStartNames[16] = BB_PARTITION_SETTING_NAMES("QMP", "Start");
//   const char* const kStartNames[28] = BB_PARTITION_SETTING_NAMES_28("SMP", "Start");
//
// Each name is a literal of its own, so a scheme can keep pointers to them.
#ifndef BBM_PARTITIONSETTINGNAMES_H
#define BBM_PARTITIONSETTINGNAMES_H

#define BB_PARTITION_SETTING_NAMES_1_16(family, kind)                                              \
    family " Partition 1 " kind, family " Partition 2 " kind, family " Partition 3 " kind,        \
        family " Partition 4 " kind, family " Partition 5 " kind, family " Partition 6 " kind,    \
        family " Partition 7 " kind, family " Partition 8 " kind, family " Partition 9 " kind,    \
        family " Partition 10 " kind, family " Partition 11 " kind, family " Partition 12 " kind, \
        family " Partition 13 " kind, family " Partition 14 " kind, family " Partition 15 " kind, \
        family " Partition 16 " kind

#define BB_PARTITION_SETTING_NAMES(family, kind)      \
    {                                                 \
        BB_PARTITION_SETTING_NAMES_1_16(family, kind) \
    }

#define BB_PARTITION_SETTING_NAMES_28(family, kind)                                                \
    {                                                                                              \
        BB_PARTITION_SETTING_NAMES_1_16(family, kind), family " Partition 17 " kind,               \
            family " Partition 18 " kind, family " Partition 19 " kind, family " Partition 20 " kind, \
            family " Partition 21 " kind, family " Partition 22 " kind, family " Partition 23 " kind, \
            family " Partition 24 " kind, family " Partition 25 " kind, family " Partition 26 " kind, \
            family " Partition 27 " kind, family " Partition 28 " kind                              \
    }

#endif

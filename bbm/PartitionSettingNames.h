// The names of the partition schemes' host settings: one literal per
// partition and kind, "<family> Partition <n> <kind>" for n = 1 .. 16, as an
// initialiser of a table of 16 names:
//
//   const char* const kStartNames[16] = BB_PARTITION_SETTING_NAMES("QMP", "Start");
//
// Each name is a literal of its own, so a scheme can keep pointers to them.
#ifndef BBM_PARTITIONSETTINGNAMES_H
#define BBM_PARTITIONSETTINGNAMES_H

#define BB_PARTITION_SETTING_NAMES(family, kind)                                                        \
    {                                                                                                   \
        family " Partition 1 " kind, family " Partition 2 " kind, family " Partition 3 " kind,         \
            family " Partition 4 " kind, family " Partition 5 " kind, family " Partition 6 " kind,     \
            family " Partition 7 " kind, family " Partition 8 " kind, family " Partition 9 " kind,     \
            family " Partition 10 " kind, family " Partition 11 " kind, family " Partition 12 " kind,  \
            family " Partition 13 " kind, family " Partition 14 " kind, family " Partition 15 " kind,  \
            family " Partition 16 " kind                                                                \
    }

#endif

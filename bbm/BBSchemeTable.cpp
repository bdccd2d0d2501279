// Registration order of the bad-block schemes. The registry's index i is the
// i-th entry of this list, whatever order the linker puts the scheme objects
// in, and the list's references keep every scheme object in the program.
//
// The full order of the 112 schemes (by id):
//   0x0 0x1 0x35 0x48 0xb 0x21 0x1c 0x27 0x33 0x3c 0x10 0x15 0x36 0x41 0x42
//   0x6 0x1a 0x9 0x58 0x54 0x5d 0x5e 0x74 0x72 0x73 0x62 0x5f 0x6b 0x6c 0x70
//   0x78 0x6f 0x4c 0x69 0x63 0x7f 0x81 0x86 0x17 0x38 0x8a 0xb0 0xba 0x8c
//   0x8d 0x8e 0x95 0x96 0x2b 0x98 0x88 0x99 0x8b 0x9c 0x9d 0xa0 0x4d 0xa6
//   0xad 0xae 0x92 0xb5 0x56 0xb1 0xc5 0xb8 0xb7 0xbe 0xc0 0xc9 0xce 0xcb
//   0xd0 0xd1 0xac 0xb2 0x94 0xd2 0xd4 0xd5 0xd6 0xd7 0xd9 0xa9 0xdc 0xdb
//   0xb6 0xde 0xdd 0xe1 0xe3 0xe6 0xe9 0xb9 0xe8 0xec 0xed 0xe7 0xee 0xf0
//   0xf2 0xf3 0x76 0xf4 0xda 0xf7 0xf8 0xfb 0xf9 0xea 0xfe 0x101
// A scheme that is built gets its line below at its place in this order.
#include "BBSchemeTable.h"

// X(tag): the scheme whose frame defined BBQuery_<tag>.
#define BB_BUILT_IN_SCHEMES(X)                                                   \
    X(BBMgr_None)                  /* 0x0  "None" */                             \
    X(BBMgr_Skip)                  /* 0x1  "Skip Bad Blocks" */                  \
    X(BBMgr_MODE4)                 /* 0x35 "Dravik Mode4 style" */               \
    X(BBMgr_MODE5)                 /* 0x48 "Dravik Mode5 style" */               \
    X(BBMgr_Skip_OstraOne)         /* 0x27 "Skip OstraOne" */                    \
    X(BBMgr_Skip_BBMark)           /* 0x3c "Skip with Specail Bad Block Mark" */ \
    X(BBMgr_1000_Logical_Block_Skip) /* 0x15 "1000 Logical Block Skip" */        \
    X(BBMgr_2_1000_LogBlock_Skip)  /* 0x36 "1000 Logical Block Skip 2.0" */      \
    X(BBMgr_SkipMPF)               /* 0x42 "Skip with Partition style" */        \
    X(BBMgr_Qualcomm)              /* 0x6  "Qualcomm MSM6100 style" */           \
    X(BBMgr_QualcommMPF)           /* 0x1a "Qualcomm Multiple Partition style" */ \
    X(BBMgr_QualcommEFS)           /* 0x9  "Qualcomm MSM6100 EFS style" */       \
    X(BBMgr_Skip_Kestrune)         /* 0x58 "Skip_Kestrune" */                    \
    X(BBMgr_Skip_KVR)              /* 0x54 "Skip with KVR" */                    \
    X(BBMgr_OstraMP)               /* 0x5d "Ostra MultiPartition" */             \
    X(BBMgr_Skip_RGB)              /* 0x5e "Skip with Required Good Blocks" */   \
    X(BBMgr_GenericMPF)            /* 0x74 "Generic Multiple Partition" */       \
    X(BBMgr_XLoader_Skip)          /* 0x72 "X-Loader Skip" */                    \
    X(BBMgr_QualcommMPF_21)        /* 0x73 "Qualcomm Multiple Partition v2.1" */ \
    X(BBMgr_Skip_MLC)              /* 0x62 "Skip Bad Blocks for MLC" */          \
    X(BBMgr_Skip_PRA)              /* 0x6b "Skip Bad Blocks within PrivateArea" */ \
    X(BBMgr_SkipMPF_OMAP)          /* 0x78 "Skip with Partition style" */        \
    X(BBMgr_Marvell)               /* 0x69 "Marvell File System" */              \
    X(BBMgr_NFC_ECC_Multiple_Parition) /* 0x81 "NFC MPF" */                      \
    X(BBMgr_Skip_MX31)             /* 0x86 "Skip_MX31" */                        \
    X(BBMgr_Pelorin_Nav_Skip)      /* 0x17 "Pelorin Navigation Skip" */          \
    X(BBMgr_Qualcomm6280EFS)       /* 0x38 "Qualcomm MSM6280 EFS style" */       \
    X(BBMgr_Skip_MLC2)             /* 0x8a "Skip bad blocks MLC2" */             \
    X(BBMgr_Skip_MLC4)             /* 0xb0 "Skip bad blocks MLC4" */             \
    X(BBMgr_Skip_MLC5)             /* 0xba "Skip bad blocks MLC5" */             \
    X(BBMgr_ReadBack)              /* 0x8c "BBM_ReadBack" */                     \
    X(BBMgr_SkipMPF_No_OMAP)       /* 0x95 "Skip with Partition style" */        \
    X(BBMgr_Veldrast_Nav_Skip)     /* 0x96 "Veldrast Navigation large blocks" */ \
    X(BBMgr_QualcommSkipEFS)       /* 0x2b "Qualcomm MSM EFS Skip" */            \
    X(BBMgr_InfinionMPF)           /* 0x88 "Infinion Multiple Partitions style" */ \
    X(BBMgr_SkipMPF_MLC)           /* 0x99 "Multiple Parition Skip for MLC" */   \
    X(BBMgr_Skip_MLC3)             /* 0x8b "Skip bad blocks MLC3" */             \
    X(BBMgr_Skip_HCC_EFFS)         /* 0xa6 "Skip HCC EFFS" */                    \
    X(BBMgr_EMP_SDKR2A)            /* 0x92 "EMP File System for SDKR2A" */      \
    X(BBMgr_Skip_Atmel_Largepage)  /* 0xb5 "Skip with Atmel BBM Largepage" */    \
    X(BBMgr_GL700_Broadcom)        /* 0x56 "BroadCom XOR Remapping" */           \
    X(BBMgr_Skip_MX51)             /* 0xb1 "Skip_MX51" */                        \
    X(BBMgr_Skip_iMX51_2Kpage)     /* 0xc5 "Skip_iMX51_2Kpage" */                \
    X(BBMgr_MPF_Uboot)             /* 0xb8 "Multiple Partition Uboot" */         \
    X(BBMgr_Skip_Partition_Table)  /* 0xb7 "Skip in Partitions with Table" */   \
    X(BBMgr_BriskoMPF)             /* 0xbe "Brisko Multiple Partition style" */  \
    X(BBMgr_Skip_Monahans_ECC)     /* 0xc0 "Skip With Monahans ECC" */           \
    X(BBMgr_CorrandSkipType)       /* 0xcb "Mixed style Multiple Partition" */   \
    X(BBMgr_Block0OnlyType)        /* 0xd1 "Block 0 Only" */                     \
    X(BBMgr_MTK_MTD_MP)            /* 0xd5 "MTK_MTD_MP" */                       \
    X(BBMgr_SkipMPF_V21)           /* 0xd7 "Skip with Partition V21 style" */    \
    X(BBMgr_Skip_MPF_OMAP)         /* 0xd9 "Qualcomm Multiple Partition style" */ \
    X(BBMgr_QMP_spBBM)             /* 0xdb "QMP with Special BB Mark" */         \
    X(BBMgr_WK_Q500_04)            /* 0xb6 "Welkram Q500 0.4" */                 \
    X(BBMgr_BriskoMPF_V2)          /* 0xdd "Brisko Multiple Partition V2 style" */ \
    X(BBMgr_YQ_BBT)                /* 0xe3 "Skip_YQ_BBT" */                      \
    X(BBMgr_QMP_BRCM_ECC)          /* 0xe7 "QMP with BRCM ECC" */                \
    X(BBMgr_MTK6516)               /* 0xee "MTK Android Nand Writer 6516" */     \
    X(BBMgr_Skip_With_ReedSolomonECC) /* 0xf2 "Skip With ReedSolomonECC" */      \
    X(BBMgr_Skip_BBT)              /* 0xf7 "Skip BBT" */                         \
    X(BBMgr_Skip_BCH24EC)          /* 0xfb "Skip BCH24-EC" */                    \
    X(BBMgr_Skip_with_Check_image_ECC) /* 0xfe "Skip with Check image ECC" */

#define BB_DECLARE_QUERY(tag) bool BBQuery_##tag(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out);
BB_BUILT_IN_SCHEMES(BB_DECLARE_QUERY)
#undef BB_DECLARE_QUERY

#define BB_QUERY_ENTRY(tag) &BBQuery_##tag,
namespace {
constexpr BadBlockMgr::BBQueryFn kBuiltInBBSchemes[] = {BB_BUILT_IN_SCHEMES(BB_QUERY_ENTRY)};
#undef BB_QUERY_ENTRY

constexpr int kNumBuiltInBBSchemes = static_cast<int>(sizeof kBuiltInBBSchemes / sizeof kBuiltInBBSchemes[0]);
}  // namespace

void RegisterBuiltInBBSchemes()
{
    for (int i = 0; i < kNumBuiltInBBSchemes; ++i)
        BadBlockMgr::AddBBScheme(kBuiltInBBSchemes[i]);
}

// What the EFS schemes share ("Qualcomm MSM6100 EFS style", "Qualcomm MSM6280
// EFS style", "Qualcomm MSM EFS Skip").
//
// The image is a code partition (image blocks 0 .. code size - 1) and a file
// system from image block "EFS: Image Start block" on. The code partition is
// written from device block 0 on and the file system from device block "EFS:
// Device Start block" on, each DUT skipping its own bad blocks; the blocks
// between the code partition and the device's file system are the code's
// padding for bad blocks, and the image blocks between the code partition and
// the image's file system (the gap) are taken out of the host's program list
// 1 (one commit). Each DUT gets a map, rebuilt at every power-up after the
// scheme's check of its bad blocks, and translation is a lookup in it. The
// optional settings default to code 900, file system 1023 on the image and on
// the device.
//
// Settings the scheme refuses (an error each, then no block programmed: the
// whole device off list 1 and every map entry without a block): an image FS
// start above the device FS start; an image FS start of 0, a device FS start
// at or past the device end, or a code partition larger than the device FS
// start. On a DUT the code never reaches the device FS start and the file
// system never the device end: such blocks have no place, and the power-up
// check fails the DUT first.
//
// A traits record states the scheme's file and lines, its power-up check
// and how the gap is mapped.
#ifndef BBM_PARTITION_EFSSCHEMECORE_H
#define BBM_PARTITION_EFSSCHEMECORE_H

#include "BBMgr_Qualcomm.h"
#include "PartitionWalker.h"

struct EfsTraits {
    const char* file;
    u16 lineOrder;      // "Device FS start is less than the Image FS start."
    u16 lineSettings;   // "EFS settings are invalid (...)." (this module's check)
    u16 lineMapMemory;  // "Not Enough Available Memory.", a DUT's map

    // The power-up check of each DUT's listed bad blocks.
    enum Check {
        kFsStartAndPadding,  // FS start block bad, or more listed up to it than the padding
        kAllListed,          // more listed blocks, wherever they lie, than the padding
        kPaddingOnly         // more listed up to the FS start than the padding
    } check;
    // The gap mapped on from the code partition while below the device FS
    // start; a gap block past it has no place and leaves the erase list.
    bool gapMappedOn = false;
};

class EfsSchemeCore : public BBMgr_Qualcomm {
public:
    ~EfsSchemeCore() override;

    void Initialize() override;
    bool BadBlocksReadNotify() override;

    // Rebuilds the four maps from the DUTs' lists.
    void MapBlocks();

    // For tests.
    u32 Padding() const { return m_fs_padding; }
    bool SettingsValid() const { return m_valid; }

protected:
    EfsSchemeCore(BB_SCHEME_CTOR_PARAMS, const EfsTraits& traits);

    void TranslateBlock(u32 logical, u32 phys[4]) override;

    u32 m_image_fs_start;
    u32 m_dev_fs_start;
    u32 m_fs_padding;
    u32 m_code_part_size;
    const char* m_sf_dev_fs_start;
    const char* m_sf_image_fs_start;
    const char* m_sf_code_part_size;
    DutBlockMaps m_blk_map;  // one map per DUT, m_dev_blocks entries

private:
    void SchemeRaise(u32 code, u16 line, const char* msg) const;
    bool CheckSettings();
    void SelectBlocks();
    // The event-log line that fails DUT d at power-up (empty when none).
    void DutProblem(u32 d, char* msg, u32 size);
    void DeselectGapForErase();

    const EfsTraits* m_traits;
    bool m_valid;
};

#endif

#include <gtest/gtest.h>

#include "include/FlashAlg64.h"

namespace {

class Paged : public FlashAlg64 {
public:
    Paged() : FlashAlg64(nullptr, nullptr, nullptr) {}
};

}  // namespace

// The host reaches the image-paging operations in front of the QVAlgorithm
// part it holds; on the controller it relies on the distance being 8 bytes.
TEST(Layout, ImagePagingPartLiesBeforeQVAlgorithmPart)
{
    Paged obj;
    const char* paging = reinterpret_cast<const char*>(static_cast<AlgImagePaging*>(&obj));
    const char* root = reinterpret_cast<const char*>(static_cast<QVAlgorithm*>(&obj));
    EXPECT_LT(paging, root);
#if MODULE_TARGET_32BIT
    EXPECT_EQ(root - paging, 8);
#endif
}

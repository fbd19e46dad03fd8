/*
 * Exercises a registry, keyed by pixel address, that shares buffers, hands out views and lets
 * buffers go as handles are dropped. Tests on the FactoryTest fixture take a buffer from Make or a
 * factory call, then check handle identity, reference counts and registry size. The registry keeps
 * a handle of its own, so a registered buffer's count is one higher than the handles a test can
 * see. The lifetime tests create and destroy the process-wide factory themselves, and one handle
 * test works with no factory.
 */
#include "imaging/PixelMemory.h"
#include "platform/win/DebugOutput.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The capture lives as long as this object, so it must be declared before the call whose output is
// to be read.
class CapturedDebugText {
public:
    std::wstring Text() const { return capture.Text(); }

private:
    CDebugOutputCapture capture;
};

} // namespace

using DIBFactoryTest = FactoryTest;

TEST_F(DIBFactoryTest, NewBufferIsRegisteredUnderItsPixelAddressAndHeldTwice) {
    CDIBPtr dib = Make(4, 4, 24);
    ASSERT_TRUE(dib.Get());
    EXPECT_TRUE(factory->IsRegistered(dib->GetBits()));
    EXPECT_EQ(dib.GetRefCount(), 2); // ours and the registry's
}

TEST_F(DIBFactoryTest, DroppingTheLastUserHandleDestroysAndUnregisters) {
    CDIBPtr dib = Make(4, 4, 24);
    // Saved now because the handle cannot be asked for it after the drop; later it serves as a
    // lookup key and is not dereferenced.
    const BYTE* bits = dib->GetBits();
    CDIBPtr copy = dib;
    EXPECT_EQ(dib.GetRefCount(), 3);
    copy.DropRef();
    EXPECT_TRUE(factory->IsRegistered(bits));
    // Only the registry's handle is left after this, and that is the point at which the buffer is
    // destroyed and its entry removed.
    dib.DropRef();
    EXPECT_FALSE(factory->IsRegistered(bits));
    EXPECT_EQ(factory->GetRegistrySize(), 0u);
}

TEST_F(DIBFactoryTest, SameMemoryAndShapeGiveTheSameBuffer) {
    CDIBPtr first = Make(4, 4, 24);
    // Passing the first buffer's own address with equal width, height and depth makes the lookup
    // return the registered object instead of building one.
    CDIBPtr second = factory->GetDIB(4, 4, 24, 0, nullptr, first->GetBits(), FALSE, 0x8);
    EXPECT_TRUE(second.IsSame(first));
    EXPECT_EQ(second->GetProcessingFlags(), 0u); // the request's flags are not applied
}

TEST_F(DIBFactoryTest, SameMemoryOfAnotherShapeGivesAViewThatKeepsTheFirstAlive) {
    CDIBPtr first = Make(4, 4, 24);
    BYTE* bits = first->GetBits();
    bits[0] = 99;
    // Both shapes need 48 bytes: 4 rows of 12 and 2 rows of 24. The view therefore fits the memory
    // exactly and differs in shape alone.
    CDIBPtr view = factory->GetDIB(8, 2, 24, 0, nullptr, bits, FALSE, 0);
    ASSERT_TRUE(view.Get());
    EXPECT_TRUE(view.IsDifferent(first));
    EXPECT_TRUE(view->GetParent().IsSame(first));
    // The view's parent handle now keeps the first buffer, and with it the marked byte, alive.
    first.DropRef();
    EXPECT_TRUE(factory->IsRegistered(bits));
    EXPECT_EQ(view->GetBits()[0], 99);
    view.DropRef();
    EXPECT_FALSE(factory->IsRegistered(bits));
}

TEST_F(DIBFactoryTest, EqualByteSizeOfAnotherShapeIsNotTakenForAnAlias) {
    // 4 x 1 at 24 bits and 12 x 1 at 8 bits both hold 12 bytes.
    CDIBPtr colour = Make(4, 1, 24);
    // Comparing byte sizes alone would return the colour buffer here, so width and depth have to
    // take part in the match.
    CDIBPtr grey = factory->GetDIB(12, 1, 8, 0, nullptr, colour->GetBits(), FALSE, 0);
    ASSERT_TRUE(grey.Get());
    EXPECT_EQ(grey->GetBitCount(), 8);
    EXPECT_EQ(grey->GetWidth(), 12);
    EXPECT_TRUE(grey->GetParent().IsSame(colour));
}

TEST_F(DIBFactoryTest, ViewAtOffsetZeroWithTheParentsShapeIsTheParent) {
    CDIBPtr parent = Make(5, 3, 32);
    // No second object is made: the registry still has one entry and both handles hold the parent.
    CDIBPtr view = factory->CreateViewDIB(5, 3, 32, 0, nullptr, FALSE, parent, 0);
    EXPECT_TRUE(view.IsSame(parent));
    EXPECT_EQ(factory->GetRegistrySize(), 1u);
}

TEST_F(DIBFactoryTest, NestedViewsReleaseTheirParentsInTurn) {
    CDIBPtr root = Make(8, 8, 8);
    const BYTE* bits = root->GetBits();
    CDIBPtr middle = factory->CreateViewDIB(8, 4, 8, 0, nullptr, FALSE, root, 0);
    // Root, middle and leaf start at one address, so the registry has to keep several buffers
    // under a single key.
    CDIBPtr leaf = factory->CreateViewDIB(4, 4, 8, 0, nullptr, FALSE, middle, 0);
    root.DropRef();
    middle.DropRef();
    EXPECT_TRUE(factory->IsRegistered(bits));
    leaf.DropRef(); // leaf, then middle, then root, all under one address
    EXPECT_EQ(factory->GetRegistrySize(), 0u);
}

TEST_F(DIBFactoryTest, RegisteringMemoryAlreadyRegisteredAtTheSameShapeKeepsTheOldBuffer) {
    CDIBPtr first = Make(4, 4, 24);
    // 40 bytes is a whole BITMAPINFOHEADER, and a 24-bit image has no colour table to copy after
    // it.
    auto header = std::make_unique<BYTE[]>(40);
    std::memcpy(header.get(), first->GetBitmapInfo(), 40);
    CDIBPtr other(CDIB::ConstructOverMemory(std::move(header), first->GetBits()).release());
    // The address and shape match the first buffer, so its handle comes back and the newcomer is
    // left out of the registry.
    CDIBPtr registered = factory->Register(other);
    EXPECT_TRUE(registered.IsSame(first));
    EXPECT_FALSE(other->OwnsMemory());
    other.DropRef(); // dies without freeing the memory
    EXPECT_TRUE(factory->IsRegistered(first->GetBits()));
}

TEST_F(DIBFactoryTest, OverMemoryOfRegisteredPixelsSharesThem) {
    CDIBPtr first = Make(4, 4, 24);
    auto header = std::make_unique<BYTE[]>(40);
    std::memcpy(header.get(), first->GetBitmapInfo(), 40);
    // Halving the height changes the shape but keeps the 12-byte rows, so the result must be a
    // view of the first two stored rows.
    reinterpret_cast<BITMAPINFOHEADER*>(header.get())->biHeight = 2;
    CDIBPtr shared = factory->GetDIBOverMemory(std::move(header), first->GetBits());
    ASSERT_TRUE(shared.Get());
    EXPECT_EQ(shared->GetHeight(), 2);
    EXPECT_TRUE(shared->GetParent().IsSame(first));
    EXPECT_FALSE(factory->GetDIBOverMemory(std::make_unique<BYTE[]>(40), nullptr).Get());
}

TEST_F(DIBFactoryTest, DuplicateCopiesPixelsTableAndFlags) {
    RGBQUAD table[2] = {{1, 2, 3, 0}, {9, 8, 7, 0}};
    // Small pictures, and pictures large enough to be copied in several bands.
    const struct {
        int bits, width, height;
    } cases[] = {{1, 5, 3}, {24, 5, 3}, {32, 5, 3}, {24, 1100, 1000}, {32, 16, 300}};
    for (const auto& c : cases) {
        const int bits = c.bits;
        SCOPED_TRACE(testing::Message() << bits << " bits, " << c.width << " x " << c.height);
        CDIBPtr source = factory->GetDIB(c.width, c.height, bits, bits == 1 ? 2 : 0,
                                         bits == 1 ? table : nullptr, nullptr, FALSE, 0x4);
        // Without the added i / 253 the pattern would repeat every 256 bytes, and a band copied
        // from an offset wrong by a multiple of 256 would still compare equal.
        for (UINT i = 0; i < source->GetImageSize(); ++i)
            source->GetBits()[i] = static_cast<BYTE>(i * 7 + i / 253); // no 256-byte period
        CDIBPtr copy = factory->Duplicate(source);
        ASSERT_TRUE(copy.Get());
        EXPECT_NE(copy->GetBits(), source->GetBits());
        EXPECT_EQ(std::memcmp(copy->GetBits(), source->GetBits(), source->GetImageSize()), 0);
        EXPECT_EQ(copy->GetProcessingFlags(), 0x4u);
        EXPECT_EQ(copy->GetPixelFormat(), source->GetPixelFormat());
    }
    // Colour and grey 16-bit buffers share a bit count, so Duplicate must carry the grey choice
    // across for the copy to report 80.
    CDIBPtr grey = factory->GetDIB(2, 2, 16, 0, nullptr, nullptr, TRUE, 0);
    EXPECT_EQ(factory->Duplicate(grey)->GetPixelFormat(), 80);
}

TEST_F(DIBFactoryTest, FailedAllocationWritesTheMessageAndTheReport) {
    CapturedDebugText captured;
    // The limit is 1,048,576 bytes: the 48-byte buffer passes, while 1000 x 1000 x 4 = 4,000,000
    // bytes is refused.
    SetPixelAllocationLimitForTesting(1 << 20);
    CDIBPtr kept = Make(4, 4, 24); // 48 bytes, counted in the report
    CDIBPtr failed = Make(1000, 1000, 32);
    SetPixelAllocationLimitForTesting(0);
    EXPECT_FALSE(failed.Get());
    // MulDiv(32 x 1000, 1000, 8192) = 3906.25, rounded to 3906.
    EXPECT_EQ(captured.Text(),
              L"CDIBFactory::GetDIB: DIB allocation failed (1000 x 1000 x 32 BPP - "
              L"3906 KB)\n"
              L"----------------------\n"
              L"CDIBFactory DIB Report\n"
              L"----------------------\n"
              L"Total: 1 DIBs, 0.0 MB\n"
              L"----------------------\n\n");
    // The refused request leaves no entry behind; the one counted is the kept buffer.
    EXPECT_EQ(factory->GetRegistrySize(), 1u);
}

TEST_F(DIBFactoryTest, ReportCountsSharedMemoryOnce) {
    CDIBPtr big = Make(1024, 512, 32); // 2 MB
    // Rows are 4096 bytes, so the view starts at row 16, under an address of its own. Counted
    // separately, its 1 MB would make the total 3 DIBs and 4.0 MB.
    CDIBPtr view = factory->CreateViewDIB(1024, 256, 32, 0, nullptr, FALSE, big, 4096 * 16);
    CDIBPtr other = Make(1024, 256, 32); // 1 MB
    CapturedDebugText captured;
    factory->Report();
    EXPECT_NE(captured.Text().find(L"Total: 2 DIBs, 3.0 MB\n"), std::wstring::npos)
        << std::string(captured.Text().begin(), captured.Text().end());
}

TEST(DIBFactoryLifetime, HandlesOutliveTheFactoryAndStillDestroyTheirBuffers) {
    CreateDIBFactory();
    CDIBPtr kept = GetDIBFactory()->GetDIB(3, 3, 24, 0, nullptr, nullptr, FALSE, 0);
    CDIBPtr copy = kept;
    {
        CapturedDebugText captured;
        // Destroying the factory while a buffer is still held writes that buffer's dimensions to
        // the debug output.
        DestroyDIBFactory();
        EXPECT_NE(captured.Text().find(L"3 x 3 x 24"), std::wstring::npos);
    }
    EXPECT_FALSE(GetDIBFactory());
    EXPECT_EQ(kept.GetRefCount(), 2); // the registry's handle went with the factory
    copy.DropRef();
    EXPECT_EQ(kept.GetRefCount(), 1);
    // The last handle destroys the buffer although there is no registry left to remove it from.
    kept.DropRef();
    EXPECT_TRUE(kept.IsNull());
}

TEST(DIBFactoryLifetime, CreateIsIdempotentAndDestroyClearsTheHolder) {
    EXPECT_TRUE(CreateDIBFactory());
    auto first = GetDIBFactory();
    EXPECT_TRUE(CreateDIBFactory());
    EXPECT_EQ(GetDIBFactory(), first);
    // Gives up the test's own hold on the factory before it is destroyed.
    first.reset();
    EXPECT_TRUE(DestroyDIBFactory());
    EXPECT_FALSE(GetDIBFactory());
}

TEST(DIBPtrTest, HandlesCountWithoutAFactory) {
    // Built directly and not registered, so the counts below are exactly the handles in this test.
    CDIBPtr a(CDIB::ConstructAllocated(2, 2, 24, 0, nullptr, nullptr, FALSE, 0).release());
    CDIBPtr b = a;
    EXPECT_EQ(a.GetRefCount(), 2);
    EXPECT_TRUE(a.IsSame(b));
    CDIBPtr c;
    c = b;
    EXPECT_EQ(a.GetRefCount(), 3);
    c = CDIBPtr();
    EXPECT_EQ(a.GetRefCount(), 2);
    EXPECT_TRUE(b.Holds(a.Get()));
    EXPECT_TRUE(c.Holds(nullptr));
    EXPECT_TRUE(c.HoldsOther(a.Get()));
}

TEST_F(DIBFactoryTest, HandlesAreCopiedAndDroppedFromManyThreadsAtOnce) {
    CDIBPtr shared = Make(16, 16, 32);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, &shared] {
            for (int i = 0; i < 500; ++i) {
                CDIBPtr copy = shared;
                CDIBPtr view = factory->CreateViewDIB(16, 8, 32, 0, nullptr, FALSE, copy, 0);
                CDIBPtr own = Make(4, 4, 24);
                // Swaps the handle to another buffer while the view still needs the shared one, so
                // the view's parent handle alone keeps this round's claim on it.
                copy = own;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The test's handle and the registry's remain; a lost or doubled count in any of the 2000
    // rounds would show here.
    EXPECT_EQ(shared.GetRefCount(), 2);
    EXPECT_EQ(factory->GetRegistrySize(), 1u);
}

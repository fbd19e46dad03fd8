/*
 * Checks how chains of adjustment effects own their effects and how ApplyEffectChainList runs them
 * over an image. Colour matrices that change only red make the order of effects readable from a
 * single byte. Entries go into a chain, chains go into a list, and the list is applied to a
 * one-pixel bitmap within a frame. Ownership is checked separately through COM reference counts.
 */
#include "EffectsTestSupport.h"
#include "effects/AdjustmentLayerEffect.h"
#include "effects/LayerEffectGraph.h"

#include <algorithm>
#include <cmath>

namespace {

// A colour matrix effect: red' = red * scale + offset, the other channels kept.
ComPtr<ID2D1Effect> RedMatrix(ID2D1DeviceContext* context, float scale, float offset) {
    ComPtr<ID2D1Effect> effect;
    EXPECT_EQ(context->CreateEffect(CLSID_D2D1ColorMatrix, &effect), S_OK);
    // The matrix multiplies a row vector: rows are source channels, columns are result channels,
    // and row 4 holds the added constants. That is why the offset for red sits at [4][0].
    D2D1_MATRIX_5X4_F m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.f;
    m.m[0][0] = scale;
    m.m[4][0] = offset;
    effect->SetValue(D2D1_COLORMATRIX_PROP_COLOR_MATRIX, m);
    return effect;
}

std::shared_ptr<CAdjustmentLayerEffect> Entry(ComPtr<ID2D1Effect> effect, int input) {
    auto entry = std::make_shared<CAdjustmentLayerEffect>();
    entry->SetEffect(effect.Get());
    entry->SetInputIndex(input);
    return entry;
}

class EffectChainTest : public EffectsTest {
protected:
    // The red byte of the layer (one opaque pixel of red 0x80) after the chain list.
    int RedAfter(std::shared_ptr<CAdjustmentLayerEffectChainList> chains) {
        // With full alpha the premultiplied and the straight colour are equal, so the expected
        // values need no alpha term.
        ComPtr<ID2D1Bitmap1> image = MakeBgra(1, 1, {0xFF800000});
        LayerCompositeParams request;
        request.context = wrapper;
        ComPtr<ID2D1Bitmap1> out;
        Frame([&] {
            out = ApplyEffectChainList(image.Get(), request, chains.get(), nullptr,
                                       DXGI_FORMAT_B8G8R8A8_UNORM);
        });
        EXPECT_TRUE(out);
        // -1 lies more than the tolerance of 1 away from every value the callers expect, and a
        // missing image is not read.
        return out ? Channel(Pixel(out.Get(), 0, 0), 2) : -1;
    }
};

} // namespace

TEST_F(EffectChainTest, EntriesMadeEmptyAndSetWithReferences) {
    CAdjustmentLayerEffect entry;
    EXPECT_EQ(entry.GetEffect(), nullptr);
    EXPECT_EQ(entry.GetInputIndex(), -1);
    ComPtr<ID2D1Effect> effect = RedMatrix(context.Get(), 1, 0);
    // AddRef followed by Release returns the current count and leaves it unchanged; the
    // comparisons below are relative to it.
    const ULONG before = (effect->AddRef(), effect->Release());
    entry.SetEffect(effect.Get());
    EXPECT_EQ((effect->AddRef(), effect->Release()), before + 1) << "the entry holds one";
    // Setting the effect already held must neither leak a reference nor drop the one the entry
    // has.
    entry.SetEffect(effect.Get());
    EXPECT_EQ((effect->AddRef(), effect->Release()), before + 1) << "the same effect again";
    // Null is a valid argument: it gives up the held reference.
    entry.SetEffect(nullptr);
    EXPECT_EQ((effect->AddRef(), effect->Release()), before);
}

TEST_F(EffectChainTest, DroppingTheChainReleasesEachEffectOnce) {
    ComPtr<ID2D1Effect> a = RedMatrix(context.Get(), 1, 0), b = RedMatrix(context.Get(), 1, 0);
    const ULONG countA = (a->AddRef(), a->Release());
    {
        auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
        // Entry takes its ComPtr by value, but that copy is gone once the statement ends, so just
        // the reference inside the entry remains to be counted.
        chain->Append(Entry(a, 0));
        chain->Append(Entry(b, 0));
        EXPECT_EQ(chain->GetEntries().size(), 2u);
        EXPECT_EQ((a->AddRef(), a->Release()), countA + 1);
    }
    // The local pointer was the chain's only owner, so leaving the block destroys the chain, its
    // entries and their references.
    EXPECT_EQ((a->AddRef(), a->Release()), countA);
}

TEST_F(EffectChainTest, ChainsApplyInOrderAndSkipNegativeInputs) {
    // Each call makes a new effect, because an effect has its own input connection and cannot
    // stand at two places of a chain at once.
    const auto halve = [&] { return RedMatrix(context.Get(), 0.5f, 0.f); };
    const auto lift = [&] { return RedMatrix(context.Get(), 1.f, 0.25f); };
    const auto wipe = [&] { return RedMatrix(context.Get(), 0.f, 0.f); };
    const int red = 0x80;
    // Works out the byte from the ideal value. Halving and then lifting 0x80 gives 0.502 * 0.5 +
    // 0.25 = 0.501, which is 128.
    const auto expect = [](float r) { return int(std::lround(std::min(r, 1.f) * 255.f)); };

    auto one = [&](std::vector<std::shared_ptr<CAdjustmentLayerEffect>> entries) {
        auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
        for (auto& e : entries)
            chain->Append(e);
        return chain;
    };
    auto list = [](std::initializer_list<std::shared_ptr<CAdjustmentLayerEffectChain>> chains) {
        return std::make_shared<CAdjustmentLayerEffectChainList>(chains);
    };

    EXPECT_NEAR(RedAfter(list({one({Entry(halve(), 0), Entry(lift(), 0)})})),
                expect(red / 255.f * 0.5f + 0.25f), 1)
        << "a chain of two effects in order";
    // The reverse order gives (0.502 + 0.25) * 0.5 = 0.376, which is 96. That is 32 levels from
    // the case above, far beyond the tolerance of 1, so a swapped order cannot pass.
    EXPECT_NEAR(RedAfter(list({one({Entry(lift(), 0), Entry(halve(), 0)})})),
                expect((red / 255.f + 0.25f) * 0.5f), 1);
    // If the entry with input -1 were applied, red would be wiped to 0 and then lifted to 64
    // instead of 128.
    EXPECT_NEAR(RedAfter(list({one({Entry(halve(), 0), Entry(wipe(), -1), Entry(lift(), 0)})})),
                expect(red / 255.f * 0.5f + 0.25f), 1)
        << "the skipped entry passes its input on";
    EXPECT_NEAR(RedAfter(list({one({Entry(wipe(), -1)})})), red, 1)
        << "a chain of skipped entries draws its input unchanged";
    EXPECT_NEAR(RedAfter(list({one({Entry(halve(), 0)}), one({Entry(lift(), 0)})})),
                expect(red / 255.f * 0.5f + 0.25f), 1)
        << "the first chain's output is the second chain's input";
    EXPECT_NEAR(RedAfter(list({})), red, 1) << "an empty list copies the image";
    // A null list gives the same result as an empty one.
    EXPECT_NEAR(RedAfter(nullptr), red, 1);
}

TEST_F(EffectChainTest, PreEffectFeedsOnlyTheFirstChain) {
    // A straight pixel (alpha 0.5, red 1): the premultiply pre-effect halves its red once.
    ComPtr<ID2D1Bitmap1> image = MakeBgra(1, 1, {0x80FF0000});
    ComPtr<ID2D1Effect> premultiply;
    ASSERT_EQ(context->CreateEffect(CLSID_D2D1Premultiply, &premultiply), S_OK);
    // The pre-effect's input is connected here, by the caller, before the list is applied.
    premultiply->SetInput(0, image.Get());
    auto identityChain = [&] {
        auto chain = std::make_shared<CAdjustmentLayerEffectChain>();
        // Input -1 makes the entry a skipped one, so both chains only pass their input on and the
        // pre-effect alone can change the pixel.
        chain->Append(Entry(RedMatrix(context.Get(), 1.f, 0.f), -1));
        return chain;
    };
    LayerCompositeParams request;
    request.context = wrapper;
    const auto chains = std::make_shared<CAdjustmentLayerEffectChainList>(
        CAdjustmentLayerEffectChainList{identityChain(), identityChain()});
    ComPtr<ID2D1Bitmap1> out;
    ComPtr<ID2D1Bitmap1> none;
    Frame([&] {
        out = ApplyEffectChainList(image.Get(), request, chains.get(), premultiply.Get(),
                                   DXGI_FORMAT_B8G8R8A8_UNORM);
        // Without an image there is no result, even though the chains are valid, and the frame
        // must still end with S_OK.
        none = ApplyEffectChainList(nullptr, request, chains.get(), nullptr,
                                    DXGI_FORMAT_B8G8R8A8_UNORM);
    });
    ASSERT_TRUE(out);
    EXPECT_FALSE(none);
    // One premultiply turns red 255 at alpha 128 into 128, or 0x80. Feeding the pre-effect to the
    // second chain as well would either halve it again to 0x40 or lose the first chain's output.
    EXPECT_TRUE(Near(Pixel(out.Get(), 0, 0), 0x80800000u, 1));
}

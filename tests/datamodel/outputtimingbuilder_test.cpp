// From the operator's choice to the record the output controller writes.
#include "datamodel/outputtimingbuilder.h"

#include <gtest/gtest.h>

namespace {

using Builder = OutputTimingBuilder;
using CC = OutputChoices::CardClass;

Builder::Request preset(int w, int h, double rate, CC cls = CC::MultiOutput)
{
    Builder::Request r;
    r.cardClass = cls;
    r.width = w;
    r.height = h;
    r.frameRate = rate;
    r.outputMode = 2;
    return r;
}

TEST(OutputTimingBuilder, PresetTimingIsCompleteAndConsistent)
{
    const Builder::Outcome o = Builder::build(preset(1920, 1080, 60));
    ASSERT_EQ(o.status, Builder::Status::Ok);
    const EdidDataModel &e = o.edid;
    EXPECT_EQ(e.hActive, 1920);
    EXPECT_EQ(e.vActive, 1080);
    EXPECT_EQ(e.hTotal, 2200);
    EXPECT_EQ(e.vTotal, 1125);
    EXPECT_EQ(e.hTotal, e.hActive + e.hFrontPorch + e.hSync + e.hBackPorch);
    EXPECT_EQ(e.pixelClock, 14850); // 10 kHz units, a multiple of 250 kHz
    EXPECT_EQ(e.frameRate100, 6000);
    EXPECT_EQ(e.customTiming, 0);
    EXPECT_EQ(e.passThrough, 0);
    EXPECT_EQ(e.interfaceCode, 255);
    EXPECT_EQ(e.outputMode, 2);
    EXPECT_EQ(e.timingHead, 0);
}

TEST(OutputTimingBuilder, PassThroughAndCustomPaths)
{
    Builder::Request pass = preset(1920, 1080, 60);
    pass.kind = Builder::Kind::PassThrough;
    pass.interfaceText = "DP Interface";
    const Builder::Outcome p = Builder::build(pass);
    ASSERT_EQ(p.status, Builder::Status::Ok);
    EXPECT_EQ(p.edid.customTiming, 2);
    EXPECT_EQ(p.edid.passThrough, 1);
    EXPECT_EQ(p.edid.interfaceCode, 2);

    Builder::Request custom = preset(1923, 1081, 50); // width to a multiple of 4
    custom.kind = Builder::Kind::Custom;
    custom.outputMode = 2;
    const Builder::Outcome c = Builder::build(custom);
    ASSERT_EQ(c.status, Builder::Status::Ok);
    EXPECT_EQ(c.edid.hActive, 1920);
    EXPECT_EQ(c.edid.customTiming, 1);
    EXPECT_EQ(c.edid.pixelClock % 25, 0);
}

struct RefusalCase
{
    const char *name;
    Builder::Request request;
    Builder::Status status;
};

Builder::Request advanced(int hfp, int hsync, int htotal, int vfp, int vsync, int vtotal)
{
    Builder::Request r = preset(1920, 1080, 60);
    r.kind = Builder::Kind::Custom;
    r.advanced = true;
    r.hFrontPorch = hfp;
    r.hSync = hsync;
    r.hTotal = htotal;
    r.vFrontPorch = vfp;
    r.vSync = vsync;
    r.vTotal = vtotal;
    return r;
}

TEST(OutputTimingBuilder, CustomTimingsOutsideTheRulesAreRefused)
{
    Builder::Request slowDvi = preset(1280, 720, 24, CC::Dvi); // ~ 30 MHz, below the DVI card's 100 MHz
    slowDvi.kind = Builder::Kind::Custom;
    Builder::Request split = preset(3840, 2160, 60); // 594 MHz, beyond a 1x2 split's 330 MHz
    split.kind = Builder::Kind::Custom;
    split.outputMode = 0;
    split.splitMode = OutputChoices::Split1x2;
    const RefusalCase cases[] = {
        {"valid advanced timing", advanced(88, 44, 2200, 4, 5, 1125), Builder::Status::Ok},
        {"vertical front porch 0", advanced(88, 44, 2200, 0, 5, 1125), Builder::Status::InvalidAdvanced},
        {"horizontal sync 8", advanced(88, 8, 2200, 4, 5, 1125), Builder::Status::InvalidAdvanced},
        {"back porch below 16", advanced(88, 44, 2060, 4, 5, 1125), Builder::Status::InvalidAdvanced},
        {"card window", slowDvi, Builder::Status::OutsideCardWindow},
        {"bandwidth of the split", split, Builder::Status::OutsideBandwidth},
        {"no timing at all", preset(0, 0, 60), Builder::Status::NoTiming},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Builder::Outcome o = Builder::build(c.request);
        EXPECT_EQ(o.status, c.status) << o.message.toStdString();
        EXPECT_EQ(o.message.isEmpty(), c.status == Builder::Status::Ok);
    }
}

} // namespace

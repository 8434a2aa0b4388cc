#pragma once

#include "datamodel/ediddatamodel.h"
#include "datamodel/outputchoices.h"

#include <QString>

// Turns what the operator chose for an output card (a preset or custom resolution and
// rate, optional porches, pass-through, 2K/4K mode and split mode) into the record the
// output controller writes, applying the rules a custom timing must meet. Shared by the
// output settings page and the command line. Pure.
class OutputTimingBuilder
{
public:
    enum class Kind
    {
        Preset,
        Custom,
        PassThrough
    };

    struct Request
    {
        OutputChoices::CardClass cardClass = OutputChoices::CardClass::None;
        bool sdiCard = false; // SDI cards take their timing from the SDI table only
        int cardNumber = 255;
        Kind kind = Kind::Preset;
        int width = 0;
        int height = 0;
        double frameRate = 0;
        // 0 2K mode, 2 4K mode, 255 neither chosen (cards without output modes).
        int outputMode = 255;
        int splitMode = OutputChoices::NoSplit;
        // Custom timing with the porches, syncs and totals given.
        bool advanced = false;
        int hFrontPorch = 0, hSync = 0, hTotal = 0;
        int vFrontPorch = 0, vSync = 0, vTotal = 0;
        bool hPositive = true;
        bool vPositive = true;
        QString interfaceText; // the chosen interface entry ("HDMI …", "DP …")
    };

    enum class Status
    {
        Ok,
        NoTiming,          // no timing exists for the size and rate
        OutsideCardWindow, // a custom timing's clock is outside the card's window
        InvalidAdvanced,   // a porch or sync outside its limits
        OutsideBandwidth   // the clock is outside the output mode's bandwidth
    };

    struct Outcome
    {
        Status status = Status::Ok;
        EdidDataModel edid;
        QString message; // why, when not Ok
    };

    static Outcome build(const Request &request);
};

#pragma once

// The program's font: the house font, with a CJK-capable stand-in where it is missing.
class ApplicationLook
{
public:
    static void apply();
};

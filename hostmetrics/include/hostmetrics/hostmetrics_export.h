#pragma once

// Marks what the hostmetrics shared library exports; everything else stays hidden.
#if defined(_WIN32)
#if defined(HOSTMETRICS_BUILDING)
#define HOSTMETRICS_EXPORT __declspec(dllexport)
#else
#define HOSTMETRICS_EXPORT __declspec(dllimport)
#endif
#else
#define HOSTMETRICS_EXPORT __attribute__((visibility("default")))
#endif

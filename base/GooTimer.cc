/*
 * Holds two steady_clock readings and a running flag. start() makes both readings equal, and
 * reading the elapsed time of a running timer overwrites the stop reading.
 */
#include "base/GooTimer.h"

GooTimer::GooTimer()
{
    start();
}

void GooTimer::start()
{
    startTime = std::chrono::steady_clock::now();
    stopTime = startTime;
    active = true;
}

void GooTimer::stop()
{
    stopTime = std::chrono::steady_clock::now();
    active = false;
}

double GooTimer::getElapsed()
{
    if (active) {
        stopTime = std::chrono::steady_clock::now();
    }
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(stopTime - startTime).count();
    long long micros = nanos / 1000;
    return static_cast<double>(micros) / 1000000.0;
}

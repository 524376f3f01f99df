#ifndef CORVANE_BASE_GOOTIMER_H
#define CORVANE_BASE_GOOTIMER_H

#include <chrono>

// A monotonic stopwatch.
class GooTimer
{
public:
    GooTimer();
    void start();
    void stop();
    // Elapsed seconds, counted in whole microseconds; a running timer reads up to now.
    double getElapsed();

private:
    std::chrono::steady_clock::time_point startTime;
    std::chrono::steady_clock::time_point stopTime;
    bool active;
};

#endif

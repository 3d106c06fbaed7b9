// Byte progress of the block transfers on product id 0x0102.
#pragma once

#include <QObject>
#include <cstdint>

// Counts transferred bytes against a total set by start(), which must precede add(). Reaching the
// total sets finished; reset() zeroes both counts but leaves that flag unchanged.
class RateOfProgress : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void start(uint32_t totalBytes)
    {
        total = totalBytes;
        done = 0;
        finished = false;
    }
    void add(uint32_t bytes)
    {
        done += bytes;
        if (done >= total)
            finished = true;
    }
    void reset()
    {
        total = 0;
        done = 0;
    }

    uint32_t total = 0;
    uint32_t done = 0;
    bool finished = true;
};

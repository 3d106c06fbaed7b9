// A record moved in blocks: each block asked for (or sent) at its address, its reply judged,
// the protocol's 1 ms pause between blocks, and the progress moved as blocks land.
#pragma once

#include "CommPacket.h"

#include <cstdint>
#include <functional>

class RateOfProgress;

class RecordTransfer
{
public:
    // One request and its reply; false when the transport failed.
    using Exchange = std::function<bool(const CommPacket &request, CommPacket *reply)>;
    // Which progress a transfer moves: none, the 0..1 fraction of the 0x0101 bar, or the byte
    // count of the 0x0102 bar.
    enum class Progress { None, Fraction, Bytes };
    // What a failed block logs: a line after a transport failure (nullptr: none), and what
    // follows the command codes when the reply's code is wrong.
    struct Log {
        const char *transportLine;
        const char *codeSuffix;
    };

    RecordTransfer(Exchange exchange, float *fraction, RateOfProgress *rate);

    // Reads `bytes` bytes of a record in blocks into dst.
    bool read(uint32_t code, uint8_t *dst, int bytes, const Log &log, Progress progress);
    // Writes `bytes` bytes of a record from src in blocks. With echo, the blocks the device
    // sends back are collected there, and every block but the last must come back at its own
    // address.
    bool write(uint32_t code, const void *src, int bytes, const Log &log, Progress progress,
               uint8_t *echo);

private:
    enum class BlockResult { Ok, TransportFailed, BadCrc, WrongCode, WrongAddr };
    BlockResult exchangeBlock(const CommPacket &req, CommPacket *reply);
    bool accepted(BlockResult result, const CommPacket &reply, uint32_t code, const Log &log);
    void blockDone(int k, int n, int bytes, Progress progress);

    Exchange m_exchange;
    float *m_fraction;
    RateOfProgress *m_rate;
};

/*
 * Moves a record to or from the device block by block, one request and one reply at a time. read()
 * and write() build each request, exchangeBlock() sends it and judges the reply, accepted() logs a
 * refusal, and blockDone() advances the progress and paces the next block. The first refused block
 * ends the transfer without a resend.
 */
#include "RecordTransfer.h"

#include "EventWait.h"
#include "Logging.h"
#include "RateOfProgress.h"

#include <QDebug>
#include <cstring>

RecordTransfer::RecordTransfer(Exchange exchange, float *fraction, RateOfProgress *rate)
    : m_exchange(std::move(exchange)), m_fraction(fraction), m_rate(rate)
{
}

// The reply is judged only after the exchange succeeded, so a transport failure never depends on
// what the packet holds.
RecordTransfer::BlockResult RecordTransfer::exchangeBlock(const CommPacket &req, CommPacket *reply)
{
    if (!m_exchange(req, reply))
        return BlockResult::TransportFailed;
    switch (judgeReply(req, *reply, true, false)) {
    case ReplyVerdict::Accepted:
        return BlockResult::Ok;
    case ReplyVerdict::BadCrc:
        return BlockResult::BadCrc;
    case ReplyVerdict::WrongCode:
        return BlockResult::WrongCode;
    case ReplyVerdict::WrongAddr:
        return BlockResult::WrongAddr;
    }
    return BlockResult::BadCrc;
}

// Says why a block was refused, after the 1 ms pause the transfers keep before giving up on a
// lost or damaged reply; true when the block was accepted.
bool RecordTransfer::accepted(BlockResult result, const CommPacket &reply, uint32_t code,
                              const Log &log)
{
    switch (result) {
    case BlockResult::Ok:
        return true;
    case BlockResult::TransportFailed:
        waitProcessingEvents(1);
        if (log.transportLine)
            qCDebug(lcService, "%s", log.transportLine);
        return false;
    case BlockResult::BadCrc:
        waitProcessingEvents(1);
        qCDebug(lcService, "crc error!!!");
        return false;
    case BlockResult::WrongCode:
    case BlockResult::WrongAddr:
        qCDebug(lcService, "CmdCode error!!! %2X,not %2X%s", reply.CmdCode, code, log.codeSuffix);
        return false;
    }
    return false;
}

// Blocks are copied to dst as they arrive, so after a failure it holds the blocks accepted so far.
// The caller provides room for the full byte count.
bool RecordTransfer::read(uint32_t code, uint8_t *dst, int bytes, const Log &log, Progress progress)
{
    for (int k = 0; k < blockCount(bytes); ++k) {
        const CommPacket req = makeBlockRequest(code, k);
        CommPacket r;
        if (!accepted(exchangeBlock(req, &r), r, code, log))
            return false;
        // The last block may be shorter than kBlockBytes; copying only its own bytes keeps the
        // write inside dst.
        const int n = blockBytes(bytes, k);
        std::memcpy(dst + k * kBlockBytes, &r.data[2], size_t(n));
        blockDone(k, n, bytes, progress);
    }
    return true;
}

// A block went through: the progress moves, and the protocol's 1 ms pause comes before the
// next block.
void RecordTransfer::blockDone(int k, int n, int bytes, Progress progress)
{
    // Counts from the start of the record: 300 bytes through out of 1200 set the fraction to 0.25.
    // The fraction and rate pointers are used only when the caller picks that kind of progress,
    // and must then be valid.
    const int soFar = k * kBlockBytes + n;
    if (progress == Progress::Fraction)
        *m_fraction = float(soFar) / float(bytes);
    else if (progress == Progress::Bytes)
        m_rate->add(uint32_t(n));
    // No pause follows the last block, since nothing is left to send.
    if (soFar < bytes)
        waitProcessingEvents(1);
}

bool RecordTransfer::write(uint32_t code, const void *src, int bytes, const Log &log,
                           Progress progress, uint8_t *echo)
{
    const int blocks = blockCount(bytes);
    for (int k = 0; k < blocks; ++k) {
        const CommPacket req = makeBlockRequest(code, k, src, bytes);
        CommPacket r;
        if (!accepted(exchangeBlock(req, &r), r, code, log))
            return false;
        const int n = blockBytes(bytes, k);
        // With an echo buffer the caller gets back the data the replies carried. In every block
        // but the last, the first data word must also match the request, or the write stops before
        // copying that block.
        if (echo) {
            if (k < blocks - 1 && r.data[0] != req.data[0])
                return false;
            std::memcpy(echo + k * kBlockBytes, &r.data[2], size_t(n));
        }
        blockDone(k, n, bytes, progress);
    }
    return true;
}

// The firmware loader the unit (or its remote unit) reboots into for an upgrade: status,
// image blocks, the image check, and the reset that boots a good image.
#include "VirtualAmp.h"

#include <QString>
#include <algorithm>
#include <cstring>

namespace
{

// Raises the lowest byte and wraps it without a carry: 0x01020304 becomes 0x01020305, and
// 0x010203FF becomes 0x01020300.
uint32_t bumpPatch(uint32_t v)
{
    return (v & 0xFFFFFF00u) | ((v + 1) & 0xFFu);
}

} // namespace

// The mode picks the command codes and image tag, so a loader refuses the other unit's commands
// unless they share a code. A host writes the blocks, may ask for the checksum, then sends the
// image's details for the final check.
CommPacket VirtualAmp::handleLoader(const CommPacket &req)
{
    const bool remote = m_mode == Mode::RemoteLoader;
    const IapCodes codes = iapCodes(remote ? 1 : 0);
    const uint32_t tag = remote ? kIapTagRemote : kIapTagAmp;
    const uint32_t *d = req.data;

    if (req.CmdCode == codes.getStatus) {
        CommPacket r = ack(req);
        const uint8_t status[6] = {'B', 'L', 1, uint8_t(remote), 0, 0};
        std::memcpy(r.data, status, sizeof status);
        FillCrc(r);
        return r;
    }
    if (req.CmdCode == codes.writeApp) {
        const uint32_t addr = d[0], words = d[1];
        // Addresses and lengths count words. Both are bounded on their own first, so their sum
        // cannot wrap around and slip under the limit.
        if (words > uint32_t(kBlockWords) || addr > uint32_t(kIapImageMax / 4) ||
            addr + words > uint32_t(kIapImageMax / 4))
            return nak(req, "firmware block out of range");
        std::memcpy(m_image.data() + addr * 4, &d[2], words * 4);
        // Keeps the furthest end seen, so a repeated block does not lengthen the image: 14 words
        // at address 28 give 42.
        m_imageWords = std::max(m_imageWords, addr + words);
        CommPacket r = req; // the block comes back as it was received
        FillCrc(r);
        return r;
    }
    if (req.CmdCode == codes.getCrc || req.CmdCode == codes.sendAppinfo) {
        IapAppInfo asked;
        std::memcpy(&asked, d, sizeof asked);
        IapAppInfo have{};
        have.tag = tag;
        have.codelen = m_imageWords * 4;
        have.crc = imageChecksum(m_image.data(), int(m_imageWords * 4));
        CommPacket r = ack(req);
        std::memcpy(r.data, &have, sizeof have);
        FillCrc(r);
        if (req.CmdCode == codes.sendAppinfo) {
            // The length is compared in whole words, so 101 bytes match 25 received words just as
            // 100 do. An empty image is refused.
            const bool good = asked.tag == tag && asked.crc == have.crc && m_imageWords > 0 &&
                              asked.codelen / 4 == m_imageWords;
            if (good) {
                if (remote)
                    m_remoteVersion = bumpPatch(m_remoteVersion);
                else
                    m_param.version = bumpPatch(m_param.version);
                // Just a flag: the reboot is not started here.
                m_rebootOnClose = true;
                emitLog(QStringLiteral("image of %1 bytes accepted").arg(asked.codelen));
            } else {
                emitLog(QStringLiteral("image rejected: tag %1 crc %2 (have %3) length %4 "
                                       "(have %5 words)")
                            .arg(asked.tag, 0, 16)
                            .arg(asked.crc, 0, 16)
                            .arg(have.crc, 0, 16)
                            .arg(asked.codelen)
                            .arg(m_imageWords));
            }
        }
        // An accepted and a rejected image get the same kind of reply, so the host must compare
        // the returned values with its own.
        return r;
    }
    if (req.CmdCode == codes.reset)
        return ack(req);
    return nak(req, "the firmware loader does not know this command");
}

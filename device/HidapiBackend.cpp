/*
 * Opens the amplifier through hidapi and, when that fails, works out why at little cost. Each
 * failed open lists the hidraw nodes; the bus is enumerated only if that list has changed or the
 * product id has not been explained for it yet. The enumeration either warns about missing
 * permission or records the id as held, and later failed opens reuse that record. An opened device
 * is wrapped in an object that owns the hidapi handle and turns its wide-character strings into
 * QString.
 */
#include "HidapiBackend.h"

#include "Logging.h"

#include <QDebug>
#include <QDir>
#include <cerrno>
#include <hidapi.h>
#include <unistd.h>

namespace
{

constexpr int kMaxString = 255; // wide characters per device string

QString fromWide(const wchar_t *s)
{
    return s ? QString::fromWCharArray(s) : QString();
}

class HidapiDevice : public HidDevice
{
public:
    explicit HidapiDevice(hid_device *h) : m_handle(h) {}
    // The wrapper is the handle's sole owner here, so destroying it closes the device.
    ~HidapiDevice() override { hid_close(m_handle); }

    int write(const uint8_t *data, size_t len) override { return hid_write(m_handle, data, len); }
    int read(uint8_t *data, size_t len, int timeoutMs) override
    {
        return hid_read_timeout(m_handle, data, len, timeoutMs);
    }
    int setNonblocking(bool on) override { return hid_set_nonblocking(m_handle, on ? 1 : 0); }
    QString manufacturer() override
    {
        return string(
            [this](wchar_t *b, size_t n) { return hid_get_manufacturer_string(m_handle, b, n); });
    }
    QString product() override
    {
        return string(
            [this](wchar_t *b, size_t n) { return hid_get_product_string(m_handle, b, n); });
    }
    QString serialNumber() override
    {
        return string(
            [this](wchar_t *b, size_t n) { return hid_get_serial_number_string(m_handle, b, n); });
    }
    QString indexedString(int index) override
    {
        return string([this, index](wchar_t *b, size_t n) {
            return hid_get_indexed_string(m_handle, index, b, n);
        });
    }

private:
    // Shared by the four string getters, which differ only in the hidapi call passed as get. A
    // negative result gives a null QString.
    template <typename F> QString string(F get)
    {
        wchar_t buf[kMaxString + 1] = {};
        if (get(buf, kMaxString) < 0)
            return QString();
        // The buffer has one cell more than get is told of, so a string that fills all 255
        // characters still ends in a zero.
        buf[kMaxString] = 0;
        return fromWide(buf);
    }
    hid_device *m_handle;
};

} // namespace

int HidapiBackend::init()
{
    return hid_init();
}

int HidapiBackend::exit()
{
    return hid_exit();
}

HidapiBackend::HidapiBackend()
{
    // Device nodes are not regular files, so QDir::System is needed to list them. Sorting by name
    // keeps the list equal between calls while the same nodes are present; open() compares it as a
    // whole.
    listNodes = [] {
        return QDir(QStringLiteral("/dev"))
            .entryList({QStringLiteral("hidraw*")}, QDir::System | QDir::Files, QDir::Name);
    };
}

std::unique_ptr<HidDevice> HidapiBackend::open(uint16_t vendorId, uint16_t productId)
{
    hid_device *h = hid_open(vendorId, productId, nullptr);
    // Cleared on every attempt, so a successful open does not leave the answer of an earlier
    // failure behind.
    m_heldElsewhere = false;
    if (!h) {
        const QStringList nodes = listNodes();
        // A different node list makes the earlier findings stale for every product id, so both
        // sets go together.
        if (nodes != m_explainedFor) {
            m_explainedFor = nodes;
            m_explainedIds.clear();
            m_heldIds.clear();
        }
        if (!m_explainedIds.contains(productId)) {
            m_explainedIds.insert(productId);
            explainFailure(vendorId, productId);
        }
        // Taken from the remembered set, so the answer holds even when this attempt skipped the
        // enumeration.
        m_heldElsewhere = m_heldIds.contains(productId);
        return nullptr;
    }
    return std::make_unique<HidapiDevice>(h);
}

// An absent amplifier is the normal case and stays quiet; one that is plugged in but whose
// node this user may not open gets one hint, or the installer would see nothing at all.
void HidapiBackend::explainFailure(uint16_t vendorId, uint16_t productId)
{
    ++m_explanations;
    hid_device_info *list = hid_enumerate(vendorId, productId);
    for (hid_device_info *d = list; d; d = d->next) {
        if (!d->path)
            continue;
        const QString path = QString::fromLocal8Bit(d->path);
        // There, and this user may open it, yet it did not open: another program holds it
        // (where the system gives a device to one program at a time).
        if (::access(d->path, R_OK | W_OK) == 0)
            m_heldIds.insert(productId);
        // errno is read straight after this access call, so it gives that call's reason. A node
        // that vanished meanwhile fails with another error and gets no hint.
        if (::access(d->path, R_OK | W_OK) != 0 && errno == EACCES &&
            !m_warnedPaths.contains(path)) {
            m_warnedPaths.insert(path);
            qCWarning(lcDevice).noquote()
                << QStringLiteral("permission denied opening %1 (%2:%3): install "
                                  "70-norva.rules and replug the amplifier")
                       .arg(path)
                       .arg(vendorId, 4, 16, QLatin1Char('0'))
                       .arg(productId, 4, 16, QLatin1Char('0'));
        }
    }
    hid_free_enumeration(list);
}

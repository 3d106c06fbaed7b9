// The bar's sources: the main source and the subwoofer's, shown as the amplifier holds them
// and sent as the user chooses them.
#include "LanguageManager.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "dspctrlservice.h"
#include "menuindex.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <utility>

// The text must come from a list filled in the current language. "low" and "aux" share value 1, as
// a model lists one or the other.
int menuindex::indexOfSourceText(const QString &text) const
{
    const std::pair<const char *, int> map[] = {{"high", 0},    {"low", 1},    {"bluetooth", 2},
                                                {"optical", 3}, {"player", 4}, {"aux", 1}};
    for (const auto &m : map)
        if (text == langText(m.first))
            return m.second;
    return 1;
}

// Goes by what m_source lists, so fillSources must have run for the current model. With high, aux
// and bluetooth listed, 1 gives the word for aux, and 3 an empty string because optical is absent.
QString menuindex::sourceText(int index) const
{
    QString t;
    switch (index) {
    case 0:
        t = langText("high");
        break;
    case 1:
        if (m_source->findText(langText("low")) >= 0)
            t = langText("low");
        else if (m_source->findText(langText("aux")) >= 0)
            t = langText("aux");
        break;
    case 2:
        t = langText("bluetooth");
        break;
    case 3:
        t = langText("optical");
        break;
    case 4:
        t = langText("player");
        break;
    default:
        break;
    }
    return m_source->findText(t) >= 0 ? t : QString();
}

void menuindex::slot_sourceChanged(const QString &text)
{
    const int src = indexOfSourceText(text);
    // Stored before the signal, which carries no value, and before slot_updateSubInfo, which picks
    // the sub-source choices by it.
    paramStore().param.in_source = src;
    emit inSourceChanged();
    // The mixed sub-source always stays on the other kind of input.
    const int s = paramStore().subinfo.sub_source;
    // Sources 0 and 1 are one kind, 2 to 4 the other. Going to source 1 with sub-source 0 stores 0
    // as m_lastAnalogSub and sends m_lastDigitalSub, 2 at first; with sub-source 3 the kinds
    // already differ, so 3 is only remembered.
    if (src <= 1) {
        if (s > 1) {
            m_lastDigitalSub = s;
        } else {
            m_lastAnalogSub = s;
            m_service->SendSubSource(m_lastDigitalSub);
        }
    } else {
        if (s < 2) {
            m_lastAnalogSub = s;
        } else {
            m_lastDigitalSub = s;
            m_service->SendSubSource(m_lastAnalogSub);
        }
    }
    slot_updateSubInfo();
}

void menuindex::setInSource(int n)
{
    // Stored first, so the value holds even when the selector lists no such source. Signals are
    // not blocked: if the selection changes, slot_sourceChanged runs and may send a new
    // sub-source.
    paramStore().param.in_source = n;
    m_source->setCurrentText(sourceText(n));
}

void menuindex::slot_subSourceChanged(const QString &text)
{
    m_service->SendSubSource(indexOfSourceText(text));
}

void menuindex::slot_subGainChanged(const QString &text)
{
    const std::pair<const char *, float> gains[] = {
        {"30%", 0.3f}, {"50%", 0.5f}, {"80%", 0.8f}, {"100%", 1.0f}};
    // "OFF" is not in the table, so it keeps these starting values.
    float gain = 0.0f;
    bool on = false;
    for (const auto &g : gains)
        if (text == langText(g.first)) {
            gain = g.second;
            on = true;
        }
    m_service->SendSubGain(gain, on);
}

void menuindex::slot_updateSubInfo()
{
    const gcsx_subinfo &s = paramStore().subinfo;
    {
        const QSignalBlocker block(m_subGain);
        m_subGain->clear();
        for (const char *k : {"OFF", "30%", "50%", "80%", "100%"})
            m_subGain->addItem(langText(k));
        const float g = s.sub_gain;
        // The limits sit just above each step, so 0.3 held as a float still picks 30%, and 0.4
        // goes up to 50%. Off wins whatever the gain.
        const char *pick = s.sub_on == 0.0f ? "OFF"
                           : g < 0.31f      ? "30%"
                           : g < 0.51f      ? "50%"
                           : g < 0.81f      ? "80%"
                                            : "100%";
        m_subGain->setCurrentText(langText(pick));
    }
    const QSignalBlocker block(m_subSource);
    m_subSource->clear();
    const QString second = isAuxModel() ? langText("aux") : langText("low");
    if (paramStore().param.in_source < 2) {
        for (const char *k : {"bluetooth", "optical", "player"})
            m_subSource->addItem(langText(k));
    } else {
        m_subSource->addItem(langText("high"));
        m_subSource->addItem(second);
    }
    const QString wanted = s.sub_source == 0   ? langText("high")
                           : s.sub_source == 1 ? second
                           : s.sub_source == 2 ? langText("bluetooth")
                           : s.sub_source == 3 ? langText("optical")
                           : s.sub_source == 4 ? langText("player")
                                               : QString();
    // A stored sub-source of the same kind as the main source is not in the list, so findText
    // gives -1 and the selector stays blank.
    m_subSource->setCurrentIndex(wanted.isEmpty() ? -1 : m_subSource->findText(wanted));
}

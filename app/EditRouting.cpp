/*
 * Connects the panels' signals to the code that acts on them. The constructor wires each panel
 * once; after that an edit arrives in a slot, which writes the working copy where needed,
 * refreshes other views of the value and has the dspctrlservice send it. Volume, filter, bypass
 * and speaker-position changes are carried to linked channels by the ChannelLinker, which does its
 * own sending. Where a signal names no channel, the edit belongs to the window's current one.
 */
#include "EditRouting.h"

#include "ChannelLinker.h"
#include "InputVolume.h"
#include "LinkConfig.h"
#include "ParamStore.h"
#include "ampform.h"
#include "dspctrlservice.h"
#include "eqParam.h"
#include "eqSet.h"
#include "eqwin.h"
#include "mBTL.h"
#include "mHlpf.h"
#include "mVolume.h"
#include "menuindex.h"
#include "outchn_delay.h"
#include "outchn_main.h"
#include "outchn_router.h"

#include <QPushButton>
#include <algorithm>

EditRouting::EditRouting(ampform *window) : QObject(window), m_w(window)
{
    ampform *w = window;
    connect(w->topBar(), &menuindex::inSourceChanged, this, &EditRouting::slot_inSourceChanged);
    for (int i = 0; i < kChannelPairs; ++i)
        connect(w->btlButton(i), &mBTL::onclicked, this, &EditRouting::slot_btlChange);
    for (int i = 0; i < kChannels; ++i) {
        outchn_main *strip = w->strip(i);
        connect(strip, &outchn_main::InEnablesChanged, this,
                &EditRouting::slot_InEnablesChanged_outs);
        connect(strip, &outchn_main::ChnVolChanged, this, &EditRouting::slot_ChnVolChanged_outchn);
        connect(strip, &outchn_main::linkx_vol, this, &EditRouting::slot_linkx_vol);
        connect(strip, &outchn_main::linkeq_changed, this, &EditRouting::slot_linkeq_changed);
        connect(strip, &outchn_main::linkx_changed, this, &EditRouting::slot_linkx_changed);
        connect(strip, &outchn_main::inLevelChanged, this, &EditRouting::slot_inLevelChanged_outs);
    }
    connect(w->eqGraph(), &eqwin::filterchanged, this, &EditRouting::slot_filterchanged_eqwin);
    connect(w->eqGraph(), &eqwin::linkeq_filter, this, &EditRouting::slot_linkeq_filter);
    connect(w->bandEditors(), &eqParam::paramsChanged, this,
            &EditRouting::slot_filterchanged_params);
    connect(w->bandEditors(), &eqParam::linkeq_filter, this, &EditRouting::slot_linkeq_filter);
    connect(w->eqModeBar(), &eqSet::ResetEQ, this, &EditRouting::slot_eqset_reset);
    connect(w->eqModeBar(), &eqSet::setPEQMode, this, &EditRouting::slot_eqset_peqmode);
    connect(w->eqModeBar(), &eqSet::setBypassEQ, this, &EditRouting::slot_eqset_bypass);
    // High-pass and low-pass share one editor class and the same slots; the filter index in the
    // signal tells them apart.
    for (mHlpf *x : {w->hpfEditor(), w->lpfEditor()}) {
        connect(x, &mHlpf::filterChanged, this, &EditRouting::slot_filterchanged_hlpf);
        connect(x, &mHlpf::linkx_freqslope, this, &EditRouting::slot_linkx_freqslope);
    }
    connect(w->routerWindow(), &outchn_router::inLevelChanged_chn, this,
            &EditRouting::slot_inLevelChanged_router);
    connect(w->routerWindow(), &outchn_router::channelNameIdChanged, this,
            &EditRouting::slot_channelNameIdChanged);
    connect(w->delayWindow(), &outchn_delay::outdelaychanged, this,
            &EditRouting::slot_outdelaychanged);
    connect(w->delayWindow(), &outchn_delay::outphasechanged, this,
            &EditRouting::slot_phasechanged);
    connect(w->masterVolume(), &mVolume::valueChanged_db, this, &EditRouting::slot_mainvol_level);
    connect(w->muteButton(), &QPushButton::toggled, this, &EditRouting::slot_mute);
    connect(w->inputVolume(), &InputVolume::volumeChanged, this,
            &EditRouting::slot_inmainvol_level);
}

void EditRouting::slot_inSourceChanged()
{
    for (int i = 0; i < paramStore().outputCount; ++i)
        m_w->strip(i)->refresh();
    // Pending router levels are cancelled before the router is refreshed and the new source sent,
    // so none of them is left to follow the switch.
    m_w->routerWindow()->cancelPendingLevels();
    m_w->routerWindow()->refresh();
    m_w->service()->SendInSource();
}

void EditRouting::slot_InEnablesChanged_outs(int ci)
{
    if (validChannel(ci))
        m_w->service()->SendInEnables(ci);
}

void EditRouting::slot_ChnVolChanged_outchn(int ci)
{
    if (validChannel(ci))
        m_w->service()->SenOutChnVol(ci);
}

void EditRouting::slot_inLevelChanged_outs(int ci, int inSrc)
{
    if (!validChannel(ci))
        return;
    m_w->service()->SendInLevel(ci, inSrc);
    // The edit came from the strip, so it is the router that has to catch up.
    // slot_inLevelChanged_router() is the opposite case and updates the strip.
    m_w->routerWindow()->refresh();
}

void EditRouting::slot_inLevelChanged_router(int ci, int inSrc)
{
    if (!validChannel(ci))
        return;
    m_w->service()->SendInLevel(ci, inSrc);
    m_w->strip(ci)->updateInLevel(inSrc);
    m_w->strip(ci)->refresh();
}

void EditRouting::slot_outdelaychanged(int ci)
{
    if (!validChannel(ci))
        return;
    m_w->strip(ci)->refresh();
    // Delay and phase go out by the same call as the channel volume, which is why
    // slot_phasechanged() can simply pass on to this slot.
    m_w->service()->SenOutChnVol(ci);
}

void EditRouting::slot_phasechanged(int ci)
{
    slot_outdelaychanged(ci);
}

void EditRouting::slot_filterchanged_params(int fi, paramfilter *pf)
{
    // The copy comes before the queueing, because queueFilter() is given only the channel and
    // filter indexes and no values.
    m_w->eqGraph()->copyFilter(m_w->currentChannel(), fi, pf);
    if (fi >= 0 && fi < kEqBands)
        m_w->service()->queueFilter(m_w->currentChannel(), fi);
}

void EditRouting::slot_filterchanged_hlpf(int fi, paramfilter *pf)
{
    m_w->eqGraph()->copyFilter(m_w->currentChannel(), fi, pf);
    if (fi == kHpfIndex || fi == kLpfIndex)
        m_w->service()->queueFilter(m_w->currentChannel(), fi);
}

void EditRouting::slot_filterchanged_eqwin(int chnidx, int filteridx, paramfilter *filter)
{
    if (!validChannel(chnidx))
        return;
    // The clamp keeps the pointer inside the filter array, but does not make a bad index count:
    // with -1, pf points at filter 0, yet no branch below matches and nothing is shown or sent.
    // shown compares addresses, so a signal carrying some other filter object is sent without
    // touching the editors.
    paramfilter *pf = &working().chn[chnidx].filter[0] + std::clamp(filteridx, 0, kFilters - 1);
    // The editors show the current channel; a reset of a linked channel only sends.
    const bool shown = chnidx == m_w->currentChannel() && filter == pf;
    if (filteridx >= 0 && filteridx < kEqBands) {
        if (shown)
            m_w->showBand(filteridx, pf);
        m_w->service()->queueFilter(chnidx, filteridx);
    } else if (filteridx == kHpfIndex) {
        m_w->service()->queueFilter(chnidx, filteridx);
        if (shown)
            m_w->hpfEditor()->setFilter(pf);
    } else if (filteridx == kLpfIndex) {
        m_w->service()->queueFilter(chnidx, filteridx);
        if (shown)
            m_w->lpfEditor()->setFilter(pf);
    }
}

// The graph resets the bands and reports each one, which sends it.
void EditRouting::slot_eqset_reset()
{
    const int c = m_w->currentChannel();
    m_w->eqGraph()->resetEq(c);
    // linkedEQ() is false for c itself, so the current channel is not reset a second time.
    for (int i = 0; i < paramStore().outputCount; ++i)
        if (ChannelLinker::linkedEQ(c, i))
            m_w->eqGraph()->resetEq(i);
    m_w->loadEditors(c);
}

void EditRouting::slot_eqset_peqmode(bool set)
{
    m_w->eqGraph()->setFixedFreqMode(m_w->currentChannel(), set);
    m_w->bandEditors()->setFixedFreq(set);
    // The graph and the band editors are both told of the mode before the editors are loaded
    // again.
    m_w->loadEditors(m_w->currentChannel());
}

void EditRouting::slot_mainvol_level(float vol)
{
    working().vol_output = vol;
    m_w->service()->SendMainVolume();
}

void EditRouting::slot_mute(bool mute)
{
    // Mute is a flag beside the level: vol_output stays as it is, so unmuting returns to the same
    // volume.
    working().on_output = mute ? 0.0f : 1.0f;
    m_w->service()->SendMainVolume();
}

void EditRouting::slot_inmainvol_level(float vol)
{
    working().vol_input = vol;
    m_w->service()->SendInMainVolume();
}

void EditRouting::slot_btlChange_V1(int idx, bool binded)
{
    if (idx < 0 || idx >= kChannelPairs)
        return;
    paramStore().btlPair[2 * idx] = paramStore().btlPair[2 * idx + 1] = binded ? idx + 1 : 0;
}

void EditRouting::slot_btlChange(int idx, bool binded)
{
    if (idx < 0 || idx >= kChannelPairs)
        return;
    // Pair 1, for example, is strips 2 and 3. While bridged, the even strip stands for the pair
    // and the odd one is disabled.
    const int a = 2 * idx, b = a + 1;
    if (binded) {
        m_w->strip(a)->setBtlPartner(m_w->strip(b), &working().chn[b], b);
        // A strip about to be disabled must not stay marked; the selection itself moves to a
        // further down.
        if (b == m_w->currentChannel())
            m_w->strip(b)->setSelected(false);
        m_w->strip(b)->setBridged(true);
        m_w->strip(b)->setEnabled(false);
    } else {
        m_w->strip(b)->setBridged(false);
        m_w->strip(a)->setBtlPartner(nullptr, nullptr, -1);
        m_w->strip(b)->setEnabled(true);
    }
    // Runs in both directions, so splitting a pair also ends with its first channel selected.
    if (a != m_w->selectedChannel())
        m_w->selectChannel(a);
    m_w->linker()->bridge(idx, binded);
    // The styles come after bridge(), which changes the bridge and link numbers of both channels.
    m_w->strip(a)->applyLinkStyles();
    m_w->strip(b)->applyLinkStyles();
}

void EditRouting::slot_linkx_vol(int ci, float delta)
{
    m_w->linker()->linkxVolume(ci, delta);
}

void EditRouting::slot_linkx_freqslope(int ci, int fi)
{
    m_w->linker()->linkxCrossover(ci, fi);
}

void EditRouting::slot_linkeq_changed(int ci, bool s)
{
    // Joining a group shows the group's EQ: the lowest other member becomes current.
    const int first = s ? -1 : ChannelLinker::firstLinkedEQ(ci);
    // With s set, or with no other member in the group, there is no channel to switch to, and the
    // graph is only laid out anew.
    if (first < 0)
        m_w->eqGraph()->relayoutAll();
    else
        m_w->routerWindow()->markSelected(first);
    if (first >= 0 && first != m_w->selectedChannel())
        m_w->followChannel(first);
    m_w->linkConfig()->save();
}

void EditRouting::slot_linkx_changed()
{
    m_w->linkConfig()->save();
}

void EditRouting::slot_linkeq_filter(int ci, int fi)
{
    m_w->linker()->linkeqFilter(ci, fi);
}

void EditRouting::slot_channelNameIdChanged(int ci)
{
    // speakerPosition() writes preset crossovers to the store and sends them, but does not know
    // the editors, so they are given the new filters here when they show this channel.
    m_w->linker()->speakerPosition(ci);
    if (ci == m_w->currentChannel()) {
        m_w->hpfEditor()->setFilter(&working().chn[ci].filter[kHpfIndex]);
        m_w->lpfEditor()->setFilter(&working().chn[ci].filter[kLpfIndex]);
    }
}

void EditRouting::slot_eqset_bypass(bool set)
{
    m_w->linker()->eqBypass(m_w->currentChannel(), set);
    m_w->loadEditors(m_w->currentChannel());
}

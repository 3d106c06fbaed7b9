// Where the panels' edits go: each slot turns a panel's signal into the change of the working
// copy, the link rules and bridges that follow from it, what else shows the value, and the send
// to the amplifier.
#pragma once

#include "gcsx_param.h"

#include <QObject>

class ampform;

class EditRouting : public QObject
{
    Q_OBJECT
public:
    explicit EditRouting(ampform *window);

public slots:
    void slot_inSourceChanged();
    void slot_InEnablesChanged_outs(int ci);
    void slot_ChnVolChanged_outchn(int ci);
    void slot_inLevelChanged_outs(int ci, int inSrc);
    void slot_inLevelChanged_router(int ci, int inSrc);
    void slot_outdelaychanged(int ci);
    void slot_phasechanged(int ci);
    void slot_filterchanged_params(int fi, paramfilter *pf);
    void slot_filterchanged_hlpf(int fi, paramfilter *pf);
    void slot_filterchanged_eqwin(int chnidx, int filteridx, paramfilter *filter);
    void slot_eqset_reset();
    void slot_eqset_peqmode(bool set);
    void slot_eqset_bypass(bool set);
    void slot_mainvol_level(float vol);
    void slot_mute(bool mute);
    void slot_inmainvol_level(float vol);
    void slot_btlChange_V1(int idx, bool binded);
    void slot_btlChange(int idx, bool binded);
    void slot_linkx_vol(int ci, float delta);
    void slot_linkx_freqslope(int ci, int fi);
    void slot_linkeq_changed(int ci, bool s);
    void slot_linkx_changed();
    void slot_linkeq_filter(int ci, int fi);
    void slot_channelNameIdChanged(int ci);

private:
    ampform *m_w;
};

/*
 * Answers which amplifier model is in use and what it offers, from a fixed table, lists of codes
 * and the shared store. The functions that take a code depend on nothing else; the others read
 * paramStore() at each call, so their answers follow the store at once. For AUX, optical and mix,
 * loaded device information wins and the code lists are the fallback. For the channel counts a
 * non-zero model code wins.
 */
#include "ProductModel.h"

#include "ParamStore.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

// A code carries its channel counts in the top two hex digits: 0x8C00AA01 has 8 inputs and 12
// outputs. Two rows share the name Brisa-1, so a display name does not identify a row.
const ModelInfo kModels[] = {
    {0x22EDAA01, "Ferrol", "Ferrol_APP_V1."},   {0x46FDA331, "Tamsin-K2", "Tamsin-K2_APP_V1."},
    {0x4800A331, "Orlo-A", "Orlo-A_APP_V1."},   {0x4800A332, "Quill-R/Quill-T", "Quill-R_APP_V1."},
    {0x4800A431, "KElvo-S", "KElvo-S_APP_V1."}, {0x4800A501, "Morrow", "Morrow_APP_V1."},
    {0x4800B131, "Pelk-A", "Pelk-A_APP_V1."},   {0x68000001, "Brisa-1", "Brisa-1_APP_V1."},
    {0x6800A001, "Rusk A-1 HD", nullptr},       {0x6800A002, "Rusk-2", nullptr},
    {0x6800A701, "Wenro_S", "Wenro-S_APP_V1."}, {0x6800AA01, "Brisa-1", "Brisa-1_APP_V1."},
    {0x6800AA02, "Brisa-2", "Brisa-2_APP_V1."}, {0x6800AB01, "Corvin-H", nullptr},
    {0x6800AB02, "Corvin-2", nullptr},          {0x6800B131, "Pelk-B", "Pelk-B_APP_V1."},
    {0x6800BB31, "Tarvel", "Tarvel_APP_V1."},   {0x6A00A331, "Orlo-B", "Orlo-B_APP_V1."},
    {0x6A00A332, "Orlo-C", "Orlo-C_APP_V1."},   {0x6A00A431, "Kelvo-T", "KElvo-T_APP_V1."},
    {0x6A00B131, "Pelk-C", "Pelk-C_APP_V1."},   {0x6A00D031, "Hoyle-1", "Hoyle-1_APP_V1."},
    {0x6AEDD031, "Hoyle-2", "Hoyle-2_APP_V1."}, {0x6C00A001, "Rusk A-3 HD", nullptr},
    {0x8C00AA01, "Brisa-3", "Brisa-3_APP_V1."}, {0x8C00AA02, "Brisa-4", "Brisa-4_APP_V1."},
};

bool codeIn(uint32_t code, std::initializer_list<uint32_t> codes)
{
    for (uint32_t c : codes)
        if (c == code)
            return true;
    return false;
}

uint32_t currentCode()
{
    return paramStore().param.model_code;
}

// strnlen bounds the read, because a name that fills all 32 bytes has no terminator.
QString storedModelName()
{
    const ParamStore &s = paramStore();
    return QString::fromUtf8(s.modelName, int(strnlen(s.modelName, sizeof s.modelName)));
}

} // namespace

const ModelInfo *findModel(uint32_t modelCode)
{
    for (const ModelInfo &m : kModels)
        if (m.code == modelCode)
            return &m;
    return nullptr;
}

const ModelInfo *modelTable(int *count)
{
    *count = int(std::size(kModels));
    return kModels;
}

int modelSceneSlots(uint32_t modelCode)
{
    return codeIn(modelCode, {0x4800A331, 0x4800A332, 0x4800A431}) ? 6 : 10;
}

bool modelIsAux(uint32_t modelCode)
{
    return codeIn(modelCode, {0x4800A331, 0x4800A332, 0x4800A431, 0x6A00A332, 0x6A00A431});
}

// Lists the codes without the input, so code 0 and codes not in the table count as having it.
bool modelHasOptical(uint32_t modelCode)
{
    return !codeIn(modelCode, {0x4800A331, 0x4800A332, 0x4800A431, 0x4800B131});
}

bool modelHasMix(uint32_t modelCode)
{
    return codeIn(modelCode,
                  {0, 0x6800A701, 0x6800AA02, 0x6800BB31, 0x6A00A332, 0x6A00A431, 0x8C00AA02});
}

// The model code has the last word: 0x6800AA02 gives 8 even if devinfo.outputs says otherwise. The
// clamp matters because a hex digit reaches 15, more than the 12 channels a record holds.
int derivedOutputCount()
{
    const ParamStore &s = paramStore();
    int n = s.devinfoLoaded ? s.devinfo.outputs : 12;
    if (s.param.model_code != 0)
        n = modelOutputs(s.param.model_code);
    return std::clamp(n, 1, kChannels);
}

int derivedInputCount()
{
    const ParamStore &s = paramStore();
    int n = s.devinfoLoaded ? s.devinfo.inputs : 8;
    if (s.param.model_code != 0)
        n = modelInputs(s.param.model_code);
    return std::clamp(n, 1, 8);
}

QString modelDisplayName()
{
    if (paramStore().modelNameLoaded)
        return storedModelName();
    const ModelInfo *m = findModel(currentCode());
    return m ? QString::fromLatin1(m->displayName) : QString();
}

// A loaded name replaces the table entirely, so a model whose table prefix is nullptr still gets
// one built from its name.
QString firmwarePrefix()
{
    if (paramStore().modelNameLoaded)
        return storedModelName() + QStringLiteral("_APP_V1.");
    const ModelInfo *m = findModel(currentCode());
    return (m && m->firmwarePrefix) ? QString::fromLatin1(m->firmwarePrefix) : QString();
}

bool isAuxModel()
{
    if (paramStore().devinfoLoaded)
        return paramStore().devinfo.lowKind == 2;
    return modelIsAux(currentCode());
}

bool auxSelected()
{
    return isAuxModel() && paramStore().param.in_source == 1;
}

bool hasOpticalInput()
{
    if (paramStore().devinfoLoaded)
        return (paramStore().devinfo.features & 0x08) != 0;
    return modelHasOptical(currentCode());
}

// No code list exists for the player, so it counts as present until device information is loaded.
bool hasPlayerInput()
{
    if (paramStore().devinfoLoaded)
        return (paramStore().devinfo.features & 0x10) != 0;
    return true;
}

bool hasMixSource()
{
    if (paramStore().devinfoLoaded)
        return (paramStore().devinfo.options & 0x01) != 0;
    return modelHasMix(currentCode());
}

// Goes by the model code even when device information is loaded, unlike the predicates above.
bool lowSourceHasSixInputs()
{
    return currentCode() == 0x8C00AA01 && paramStore().param.in_source == 1;
}

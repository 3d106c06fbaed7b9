// The amplifier models this program knows: counts, names, firmware prefixes and features.
#pragma once

#include <QString>
#include <cstdint>

struct ModelInfo {
    uint32_t code;
    const char *displayName;
    const char *firmwarePrefix; // nullptr when the model has none
};

// The table entry for a model code, or nullptr.
const ModelInfo *findModel(uint32_t modelCode);
// Every known model, in table order.
const ModelInfo *modelTable(int *count);

inline int modelInputs(uint32_t code)
{
    return int(code >> 28);
}
inline int modelOutputs(uint32_t code)
{
    return int((code >> 24) & 0xF);
}
// Scene slots a model keeps on the device: 6 on three models, 10 on all others.
int modelSceneSlots(uint32_t modelCode);

// What the model code alone says (used when no device information was read).
bool modelIsAux(uint32_t modelCode);
bool modelHasOptical(uint32_t modelCode);
bool modelHasMix(uint32_t modelCode);

// The channel counts the program works with: the device information's when it was read, the
// model code's when it is not 0, else 12 outputs and 8 inputs. Kept within what the records
// hold (1-12 outputs, 1-8 inputs), whatever the amplifier says.
int derivedOutputCount();
int derivedInputCount();

// Predicates over the shared store: device information when it was read, else model code.
QString modelDisplayName();
QString firmwarePrefix();
bool isAuxModel();
bool auxSelected();
bool hasOpticalInput();
bool hasPlayerInput();
bool hasMixSource();
bool lowSourceHasSixInputs();

// The amplifier's parameter records, byte for byte as they travel over USB and lie in files.
//
// Every record here is plain data: no pointers, no virtual functions, copied with memcpy.
// The layouts are the amplifier's, so every size and the offsets other code relies on are
// pinned with static_asserts below.
#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "records are copied bytewise and the amplifier speaks little-endian");

constexpr int kChannels = 12;     // output channels a record holds
constexpr int kAnalogInputs = 14; // input slots per analog source set
constexpr int kEqBands = 31;      // parametric/graphic EQ bands per channel
constexpr int kFilters = 33;      // 31 bands + high-pass + low-pass
constexpr int kHpfIndex = 31;
constexpr int kLpfIndex = 32;
constexpr int kSceneSlots = 10; // most slots any model has
constexpr int kChannelPairs = 6;
constexpr int kMicBands = 5;

// One filter. For EQ bands: enable switch, centre frequency, gain, Q, type 0.
// For the crossovers: slope index 0-8 in `enable`, corner frequency, G -3, the crossover
// type encoded in Q, and type 3 (high-pass) or 4 (low-pass).
struct paramfilter {
    float enable;
    float freq;
    float G;
    float Q;
    float type;
};

// Levels and switches of one analog source set (high level or low level).
struct gcsx_insrc {
    float InLevels[kAnalogInputs];  // dB
    float InEnables[kAnalogInputs]; // 1.0 on, 0.0 off
};

// One stereo digital source (Bluetooth, optical, player) as one output channel hears it.
struct gcsx_in2 {
    float levelL;
    float levelR;
    float enableL;
    float enableR;
};

struct gcsx_chn {
    float volOut;    // dB, -40 to 0
    float delay;     // ms, 0 to 10
    float phase;     // 0.0 or 180.0
    float enable;    // 1.0 playing, 0.0 muted
    float eq_bypass; // switch
    gcsx_insrc in[2];
    gcsx_in2 in2[3];
    int32_t reserved[8];
    int32_t name_type; // speaker position 0-24
    int32_t name_ext;
    paramfilter filter[kFilters];
};

constexpr int kChnBytes = 992;
constexpr int kSceneBytes = 11908;
constexpr int kParamBytes = 12004;
constexpr int kTailBytes = kParamBytes - kSceneBytes; // 96

struct gcsx_param {
    gcsx_chn chn[kChannels];
    int32_t scene_reserved;
    float vol_input;
    float vol_output;
    float on_input;
    float on_output;
    int32_t reserved1[13];
    int32_t remote_ms;
    int32_t reserved2;
    int32_t in_source; // 0 high, 1 low/AUX, 2 Bluetooth, 3 optical, 4 player
    int32_t scene_index;
    uint32_t scene_mask;
    uint32_t model_code;
    uint32_t version; // byte 2 major, byte 1 minor, byte 0 patch; 0 = not from a device
};

// The scene part: what a slot holds and what an .amp file stores.
struct gcsx_scene {
    gcsx_chn chn[kChannels];
    int32_t scene_reserved;
};

// The unit of slot transfer on product id 0x0102.
struct gcsx_chnpair {
    int32_t slot;
    int32_t pair;
    gcsx_chn chn[2];
    int32_t zero;
};
constexpr int kPairBytes = 1996;

struct gcsx_subinfo {
    int32_t present;
    float sub_on;
    int32_t sub_source;
    float sub_gain;
    int32_t reserved4[3];
    uint32_t sub_tag;
    int32_t reserved8;
    float reserved9;
    float reserved10[2];
    int32_t mic_on;
    float mic_vol;
    float mic_echo;
    float mic_treble;
    float mic_bass;
    paramfilter mic_eq[kMicBands];
};
constexpr int kSubinfoBytes = 168;
constexpr int kSubinfoWords = kSubinfoBytes / 4;
constexpr uint32_t kSubTag = 0x20220413;

struct gcsx_devinfo {
    uint8_t reserved0[14];
    uint8_t family; // 0x11 for this family
    uint8_t reserved15;
    uint8_t outputs;
    uint8_t inputs;
    uint8_t lowKind;  // 2 = low-level source shown as AUX
    uint8_t features; // bit 3 optical, bit 4 player
    uint8_t reserved20[3];
    uint8_t reserved23;
    uint8_t options; // bit 0 mixed sub-source, bit 3 karaoke microphone
    uint8_t reserved25[3];
};
constexpr int kDevinfoBytes = 28;
constexpr int kModelNameBytes = 32;

static_assert(sizeof(paramfilter) == 20);
static_assert(sizeof(gcsx_chn) == kChnBytes);
static_assert(offsetof(gcsx_chn, in) == 5 * 4);
static_assert(offsetof(gcsx_chn, in[1]) == 33 * 4);
static_assert(offsetof(gcsx_chn, in2) == 61 * 4);
static_assert(offsetof(gcsx_chn, reserved) == 73 * 4);
static_assert(offsetof(gcsx_chn, name_type) == 81 * 4);
static_assert(offsetof(gcsx_chn, name_ext) == 82 * 4);
static_assert(offsetof(gcsx_chn, filter) == 83 * 4);
static_assert(sizeof(gcsx_param) == kParamBytes);
static_assert(offsetof(gcsx_param, scene_reserved) == 11904);
static_assert(offsetof(gcsx_param, vol_input) == 11908);
static_assert(offsetof(gcsx_param, vol_output) == 11912);
static_assert(offsetof(gcsx_param, on_input) == 11916);
static_assert(offsetof(gcsx_param, on_output) == 11920);
static_assert(offsetof(gcsx_param, reserved1) == 11924);
static_assert(offsetof(gcsx_param, remote_ms) == 11976);
static_assert(offsetof(gcsx_param, in_source) == 11984);
static_assert(offsetof(gcsx_param, scene_index) == 11988);
static_assert(offsetof(gcsx_param, scene_mask) == 11992);
static_assert(offsetof(gcsx_param, model_code) == 11996);
static_assert(offsetof(gcsx_param, version) == 12000);
static_assert(sizeof(gcsx_scene) == kSceneBytes);
static_assert(sizeof(gcsx_chnpair) == kPairBytes);
static_assert(offsetof(gcsx_chnpair, chn) == 8);
static_assert(sizeof(gcsx_subinfo) == kSubinfoBytes);
static_assert(offsetof(gcsx_subinfo, sub_tag) == 7 * 4);
static_assert(offsetof(gcsx_subinfo, mic_on) == 12 * 4);
static_assert(offsetof(gcsx_subinfo, mic_eq) == 17 * 4);
static_assert(sizeof(gcsx_devinfo) == kDevinfoBytes);
static_assert(offsetof(gcsx_devinfo, family) == 14);
static_assert(offsetof(gcsx_devinfo, outputs) == 16);
static_assert(offsetof(gcsx_devinfo, features) == 19);
static_assert(offsetof(gcsx_devinfo, reserved23) == 23);
static_assert(offsetof(gcsx_devinfo, options) == 24);
static_assert(std::is_trivially_copyable_v<gcsx_param> && std::is_standard_layout_v<gcsx_param>);
static_assert(std::is_trivially_copyable_v<gcsx_subinfo>);

// Crossover type encoded in Q: 0 Butterworth, 1 Bessel, 2 Linkwitz-Riley.
constexpr float kXoverQBase = 0.70710677f;
constexpr float kXoverQStep = 0.013f;
inline bool validChannel(int c)
{
    return c >= 0 && c < kChannels;
}

float crossoverQ(int type);
int crossoverType(float q);

// The 31 default EQ centre frequencies (band 28 is 12220 Hz, as the amplifier ships it).
extern const float kEqDefaultFreqs[kEqBands];

// Pure default builders, shared by the store, the virtual amplifier and file code.
gcsx_chn defaultChannel(int ci);
gcsx_param defaultParam();
gcsx_scene defaultScene();
gcsx_subinfo defaultSubinfo();
gcsx_devinfo defaultDevinfo();

// The level of one side (0 left, 1 right) of a digital source's input pair.
inline float &digitalLevel(gcsx_in2 &in, int side)
{
    return side == 0 ? in.levelL : in.levelR;
}

// A channel's phase as the panels show it ("180°").
QString phaseText(float phase);

// Writes the 31 EQ band defaults into filter[0..30] of a channel.
void resetPeq(paramfilter *bands);

// Speaker positions, the codes of name_type: 0 not used, 1-24 the positions.
constexpr int kSpeakerPositions = 25;
// The language key of a position ("router.fltw"), or nullptr outside 0-24.
const char *speakerPositionKey(int code);
// Its English text ("FL TW"), or nullptr outside 0-24.
const char *speakerPositionText(int code);
// What plays there, and on which side; NotUsed and Centre outside 0-24.
// How loud an output plays a mono programme through its router, against one input at 0 dB:
// the linear levels of the analog inputs it listens to, added up (dB; -inf for none).
double mixGainDb(const gcsx_insrc &in);

enum class SpeakerKind { NotUsed, Full, Tweeter, Mid, Woofer, Sub };
enum class SpeakerSide { Left, Right, Centre };
// Where in the car: the front stage, the rear, the subwoofers, the centre, the surround pair.
enum class SpeakerPlace { None, Front, Rear, Sub, Centre, Round };
SpeakerKind speakerKind(int code);
SpeakerSide speakerSide(int code);
SpeakerPlace speakerPlace(int code);
// The same speaker on the other side ("FL TW" for "FR TW"), or 0 for one without a side.
int speakerPartner(int code);

// "V1.2.3" for a version word; major, minor, patch are bytes 2, 1 and 0.
inline int versionMajor(uint32_t v)
{
    return int((v >> 16) & 0xFF);
}
inline int versionMinor(uint32_t v)
{
    return int((v >> 8) & 0xFF);
}
inline int versionPatch(uint32_t v)
{
    return int(v & 0xFF);
}

// Records travel between panels as pointers into the working copy.
Q_DECLARE_METATYPE(gcsx_param *)
Q_DECLARE_METATYPE(gcsx_scene *)
Q_DECLARE_METATYPE(paramfilter *)

#pragma once
// The secure drive's SDK, libovFPDll.so: plain C functions. The first text argument is the
// drive's device path. int results are 0 on success and unsigned char results non-zero on
// success unless a comment says otherwise.

#include <cstddef>
#include <cstdint>

extern "C" {

typedef int _accessory_type;  // 1 or 4 are the supported drives
typedef int _partitionType;

// Statuses, read as signed 32-bit values by callers.
constexpr int SDK_OK = 0;
constexpr int SDK_WRONG_PASSWORD = static_cast<int>(0xF4B7F7FFu);
constexpr int SDK_NOT_UNLOCKED = static_cast<int>(0xF4B7F7F8u);
constexpr int SDK_ALREADY_ENROLLED = static_cast<int>(0xF4B7F7DEu);
constexpr int SDK_CAPTURE_MORE = static_cast<int>(0xF4B7F7D4u);  // capture accepted, more needed
constexpr int SDK_MOVE_FINGER = static_cast<int>(0xF4B7F7B6u);   // place the finger differently
constexpr int SDK_BUSY = static_cast<int>(0xF4B7F7B1u);          // drive busy, try again shortly
constexpr int SDK_CAPTURE_RETRY = 178;                           // capture failed, press again
constexpr int SDK_NO_DEVICE = static_cast<int>(0xF4B7F7F0u);     // the path names no attached drive
constexpr int SDK_NOT_READY = static_cast<int>(0xF4B7F7F1u);     // the drive's state cannot be read
constexpr int SDK_INVALID_PARAMETER = static_cast<int>(0xF4B7F7F2u);
constexpr int SDK_PASSWORD_EXISTS = static_cast<int>(0xF4B7F7F3u);
constexpr int SDK_NO_SUCH_USER = static_cast<int>(0xF4B7F7F5u);
constexpr int SDK_USERS_FULL = static_cast<int>(0xF4B7F7F6u);
constexpr int SDK_SENSOR_OFF = static_cast<int>(0xF4B7F7F9u);  // sensor unpowered or not in fingerprint mode
constexpr int SDK_NO_FINGER = static_cast<int>(0xF4B7F7E0u);
constexpr int SDK_NO_MATCH = static_cast<int>(0xF4B7F7E1u);
constexpr int SDK_FINGER_MISMATCH = static_cast<int>(0xF4B7F7E2u);  // another finger mid-enrollment

// The products this SDK serves, as vsGetDevicInfo reports them. Inline: one object each
// for the whole program, so inline tables that point at them are the same everywhere.
inline constexpr char SDK_MODEL_KS_FP2[] = "KS-FP2 Secure";
inline constexpr char SDK_MODEL_KS_FP4[] = "KS-FP4 Secure";
inline constexpr char SDK_VENDOR_ORVEX[] = "ORVEX";

#pragma pack(push, 1)
struct _deviceConnectEntry {
    int32_t kind;  // 1 the drive itself, 2 a volume on it
    char reserved[256];
    char devicePath[256];  // kind 1
    char volumePath[64];   // kind 2
};
static_assert(sizeof(_deviceConnectEntry) == 580);
static_assert(offsetof(_deviceConnectEntry, devicePath) == 260);
static_assert(offsetof(_deviceConnectEntry, volumePath) == 516);

struct _deviceConnectInfo {
    _accessory_type accessoryType;
    char reserved[292];
    signed char entryCount;
    _deviceConnectEntry entries[3];
};
static_assert(sizeof(_deviceConnectInfo) == 2037);
static_assert(offsetof(_deviceConnectInfo, entryCount) == 296);
static_assert(offsetof(_deviceConnectInfo, entries) == 297);

struct _device_infomation {
    char reserved[72];
    char model[64];
    char vendor[64];
    char identity[64];
    char reserved2[8];
};
static_assert(sizeof(_device_infomation) == 272);
static_assert(offsetof(_device_infomation, model) == 72);
static_assert(offsetof(_device_infomation, vendor) == 136);
static_assert(offsetof(_device_infomation, identity) == 200);

struct _device_base_infomation {
    char reserved[128];
    char identity[64];
};
static_assert(sizeof(_device_base_infomation) == 192);
static_assert(offsetof(_device_base_infomation, identity) == 128);
#pragma pack(pop)

// Records with pointers keep the offsets before the pointer; the pointer takes this
// platform's width.
#pragma pack(push, 4)
struct _FingerPrint {
    uint8_t id;
    uint8_t reserved;
    uint8_t name[26];  // UTF-16LE towards and from the SDK; ANSI in the client's own list
    char* authText;    // enrollment digest, or the administrator password
};
static_assert(offsetof(_FingerPrint, name) == 2);
static_assert(offsetof(_FingerPrint, authText) == 28);

struct _patitionsFileSystemParameters {
    uint8_t publicFileSystem;
    char* publicLabel;
    int privateFileSystem;
    char* privateLabel;
    int formatCode;
};
static_assert(offsetof(_patitionsFileSystemParameters, publicLabel) == 4);
#pragma pack(pop)

// Every call answers SDK_NO_DEVICE for a path that names no attached drive and
// SDK_NOT_READY while the drive's state cannot be read. A path is the drive's device path
// or one of its volume paths.

// Discovery
int vsRefreshDeviceList();  // attached drives; their records stay until the next refresh
int vsGetADeviceFromDeviceList(signed char index, _deviceConnectInfo* info);
int vsIsPublicRegion(const char* volumePath);  // 1 for the public volume (and the device path)

// Drive set-up
int vsOpenSDKLog();
unsigned char vsInitFP(_accessory_type type, char* path, int64_t* capacity);  // fills an empty path
int64_t vsGetDiskCapacity(const char* path);
int vsGetDevicInfo(const char* path, _device_infomation* info);
int vsGetDeviceBaseInfo(const char* path, _device_base_infomation* info);
int vsGetNumber(unsigned char* count);  // failed-password count of the opened drive
int vsModifyNumber(const char* path, unsigned char count);
int vsGetEncryptState(const char* path, signed char& state);  // state 1: private partition open, 0 locked
int vsHasPassword(const char* path);                          // < 0 not ready, 0 none, > 0 set
int vsResetUSB(const char* path);  // 1: the drive re-attaches shortly, still unlocked if it was

// Password (32-byte buffers). A correct password, a new password or a matching finger
// unlocks the drive until it is pulled out.
int vsCreatePassword(const char* path, char* password);                        // SDK_PASSWORD_EXISTS once set
int vsVerifyPassword(const char* path, char* password);                        // SDK_WRONG_PASSWORD
int vsGetPassWord(const char* path, char* out);                                // SDK_NOT_UNLOCKED while locked
int vsChangePassword(const char* path, char* oldPassword, char* newPassword);  // needs the old one
int vsClearPassword(const char* path, char* zeros);                            // ends the session: the drive locks

// Sensor. Captures and matching need the sensor powered and in fingerprint mode
// (SDK_SENSOR_OFF otherwise).
unsigned char vsEnterFPMode(const char* path, unsigned char mode);
unsigned char vsExitFPMoode(const char* path);
unsigned char vsSetFingerPrintPower(const char* path, bool on);
unsigned char vsIsFingerOnSensor(const char* path);

// Users. One capture per call; the finger must leave the sensor between captures.
// progress 0 starts an enrollment. SDK_CAPTURE_MORE after each accepted capture, 0 with id
// and digest after the fifth; the template then waits for vsAddNewUser or vsEraseOneUserFP.
int vsEnrollNewUser(const char* path, unsigned char mode, unsigned char& progress, unsigned char& id, char* digest,
                    unsigned short length);
// user.authText: the digest. adminPassword: the drive's password, or null while unlocked.
int vsAddNewUser(const char* path, char* adminPassword, _FingerPrint user);
int vsEraseOneUserFP(const char* path, unsigned char id);              // a waiting template or an enrolled one
int vsMachUserFP(const char* path, unsigned char* id, char* scratch);  // takes a moment; unlocks
// Points into the SDK's storage, valid until the next call; null past the last.
_FingerPrint* vsListUsers(const char* path, signed char index);
// By user.id; user.authText: the drive's password.
int vsDeleteOneUser(const char* path, _FingerPrint user);
int vsEditOneUser(const char* path, _FingerPrint user);

// Partitions. adminPassword: the drive's password, or null while unlocked. Type-4 drives
// are left unformatted until vsFormatAllPartitions (type 1, needs the drive unlocked); other
// types are formatted in place. New volumes get letters after a rescan or a re-attach.
int vsCreateHiddenPartition(const char* path, int64_t bytes, char* adminPassword, _patitionsFileSystemParameters params,
                            bool reformat, unsigned char mode);
int vsFormatAllPartitions(const char* path, _partitionType type, _patitionsFileSystemParameters params);

}  // extern "C"

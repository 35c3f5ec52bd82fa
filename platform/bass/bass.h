#pragma once

// The audio library's core interface: devices, streams, channels, DSP, FX hooks, recording
// and configuration. Implemented by this folder's own engine on PortAudio and the codec
// layer. Functions may be called from any thread unless their comment says otherwise.

#include <cstdint>

typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int32_t BOOL;
typedef uint16_t WORD;
typedef uint8_t BYTE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

typedef DWORD HSTREAM;
typedef DWORD HRECORD;
typedef DWORD HDSP;
typedef DWORD HFX;
typedef DWORD HSYNC;
typedef DWORD HCHANNEL;

// Error codes (BASS_ErrorGetCode).
#define BASS_OK 0
#define BASS_ERROR_ALREADY 14
#define BASS_ERROR_MEM 101
#define BASS_ERROR_FILEOPEN 102
#define BASS_ERROR_DRIVER 103
#define BASS_ERROR_HANDLE 104
#define BASS_ERROR_FORMAT 105
#define BASS_ERROR_POSITION 106
#define BASS_ERROR_INIT 107
#define BASS_ERROR_START 108
#define BASS_ERROR_NOCHAN 109
#define BASS_ERROR_ILLTYPE 110
#define BASS_ERROR_ILLPARAM 111
#define BASS_ERROR_DEVICE 112
#define BASS_ERROR_NOPLAY 113
#define BASS_ERROR_NOTFILE 114
#define BASS_ERROR_EMPTY 115
#define BASS_ERROR_CREATE 116
#define BASS_ERROR_NOFX 117
#define BASS_ERROR_NOTAVAIL 118
#define BASS_ERROR_DECODE 119
#define BASS_ERROR_FILEFORM 120
#define BASS_ERROR_CODEC 121
#define BASS_ERROR_ENDED 122
#define BASS_ERROR_BUSY 123
#define BASS_ERROR_UNKNOWN -1

// Config options.
#define BASS_CONFIG_BUFFER 0
#define BASS_CONFIG_UPDATEPERIOD 1
#define BASS_CONFIG_GVOL_SAMPLE 4
#define BASS_CONFIG_GVOL_STREAM 5
// Frames per device period for devices opened after it is set (0 = the device's default).
#define BASS_CONFIG_DEVICE_PERIOD 0x10100

// Init flags.
#define BASS_DEVICE_LATENCY 0x100

// Device info flags.
#define BASS_DEVICE_ENABLED 1
#define BASS_DEVICE_DEFAULT 2
#define BASS_DEVICE_INIT 4

// Sample and stream flags.
#define BASS_SAMPLE_8BITS 1
#define BASS_SAMPLE_MONO 2
#define BASS_SAMPLE_SOFTWARE 0x10
#define BASS_SAMPLE_FLOAT 0x100
#define BASS_STREAM_PRESCAN 0x20000
#define BASS_STREAM_DECODE 0x200000
#define BASS_UNICODE 0x80000000u

#define BASS_STREAMPROC_END 0x80000000u
#define STREAMFILE_NOBUFFER 0

// GetData length flags.
#define BASS_DATA_FLOAT 0x40000000u

#define BASS_POS_BYTE 0
#define BASS_FILEPOS_CURRENT 0
#define BASS_FILEPOS_END 2

// Attributes.
#define BASS_ATTRIB_FREQ 1
#define BASS_ATTRIB_VOL 2
#define BASS_ATTRIB_NOBUFFER 5
#define BASS_ATTRIB_CPU 7
#define BASS_ATTRIB_VOLDSP 19
#define BASS_ATTRIB_VOLDSP_PRIORITY 20

// Syncs.
#define BASS_SYNC_STALL 6

// Channel states.
#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1
#define BASS_ACTIVE_STALLED 2
#define BASS_ACTIVE_PAUSED 3

// Recording.
#define BASS_RECORD_PAUSE 0x8000
#define BASS_INPUT_TYPE_MASK 0xff000000u
#define BASS_INPUT_TYPE_MIC 0x03000000u
#define BASS_INPUT_OFF 0x10000
#define BASS_INPUT_ON 0x20000

typedef DWORD(STREAMPROC)(HSTREAM handle, void* buffer, DWORD length, void* user);
typedef void(DSPPROC)(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);
typedef void(SYNCPROC)(HSYNC handle, DWORD channel, DWORD data, void* user);
typedef BOOL(RECORDPROC)(HRECORD handle, const void* buffer, DWORD length, void* user);

typedef void(FILECLOSEPROC)(void* user);
typedef QWORD(FILELENPROC)(void* user);
typedef DWORD(FILEREADPROC)(void* buffer, DWORD length, void* user);
typedef BOOL(FILESEEKPROC)(QWORD offset, void* user);

typedef struct
{
    FILECLOSEPROC* close;
    FILELENPROC* length;
    FILEREADPROC* read;
    FILESEEKPROC* seek;
} BASS_FILEPROCS;

// Push streams take this in place of a STREAMPROC.
#define STREAMPROC_PUSH ((STREAMPROC*)-1)

typedef struct
{
    const char* name;
    const char* driver;
    DWORD flags;
} BASS_DEVICEINFO;

typedef struct
{
    DWORD flags;
    DWORD hwsize;
    DWORD hwfree;
    DWORD freesam;
    DWORD free3d;
    DWORD minrate;
    DWORD maxrate;
    BOOL eax;
    DWORD minbuf;
    DWORD dsver;
    DWORD latency;
    DWORD initflags;
    DWORD speakers;
    DWORD freq;
} BASS_INFO;

typedef struct
{
    DWORD flags;
    DWORD formats;  // channel count in the top 8 bits
    DWORD inputs;
    BOOL singlein;
    DWORD freq;
} BASS_RECORDINFO;

typedef struct
{
    DWORD freq;
    DWORD chans;
    DWORD flags;
    DWORD ctype;
    DWORD origres;
    DWORD plugin;
    DWORD sample;
    const char* filename;
} BASS_CHANNELINFO;

#ifdef __cplusplus
extern "C" {
#endif

BOOL BASS_Init(int device, DWORD freq, DWORD flags);
BOOL BASS_Free();
BOOL BASS_SetDevice(DWORD device);
DWORD BASS_GetDevice();
BOOL BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info);
BOOL BASS_GetInfo(BASS_INFO* info);
BOOL BASS_SetConfig(DWORD option, DWORD value);
DWORD BASS_GetConfig(DWORD option);
BOOL BASS_SetVolume(float volume);
float BASS_GetVolume();
int BASS_ErrorGetCode();

BOOL BASS_RecordGetDeviceInfo(DWORD device, BASS_DEVICEINFO* info);
BOOL BASS_RecordInit(int device);
BOOL BASS_RecordSetDevice(DWORD device);
BOOL BASS_RecordFree();
BOOL BASS_RecordGetInfo(BASS_RECORDINFO* info);
DWORD BASS_RecordGetInput(int input, float* volume);
BOOL BASS_RecordSetInput(int input, DWORD flags, float volume);
HRECORD BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC* proc, void* user);

HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user);
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
HSTREAM BASS_StreamCreateFileUser(DWORD system, DWORD flags, const BASS_FILEPROCS* procs, void* user);
DWORD BASS_StreamPutData(HSTREAM handle, const void* buffer, DWORD length);
BOOL BASS_StreamFree(HSTREAM handle);
QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode);

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelPause(DWORD handle);
BOOL BASS_ChannelStop(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos);
BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value);
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value);
HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority);
BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp);
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user);
BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
BOOL BASS_ChannelLock(DWORD handle, BOOL lock);
HFX BASS_ChannelSetFX(DWORD handle, DWORD type, int priority);
BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx);
BOOL BASS_FXSetParameters(HFX handle, const void* params);
BOOL BASS_FXGetParameters(HFX handle, void* params);
BOOL BASS_FXSetPriority(DWORD handle, int priority);

#ifdef __cplusplus
}
#endif

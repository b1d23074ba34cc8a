#pragma once
// One MediaInfoLib reader with a list of requested fields. The file is fed to
// the library block by block through its buffer interface; once every
// requested field has a value the rest of the file is not read. Four device
// fields of the general stream (XFirmwareVer, XDeviceSn, XDeviceName,
// XManafacture) come from the "GPRO" block that some cameras put at the start
// of an MP4's media data.
//
// An instance belongs to one thread at a time. Opening makes it the thread's
// current instance until it is closed or destroyed.

#include <cstdint>
#include <memory>
#include <vector>
#include "zarn_common/twidestring.h"

class tmediasource;

// The library's stream kind numbers.
enum tmediastreamkind {
    MEDIA_STREAM_GENERAL = 0,
    MEDIA_STREAM_VIDEO = 1,
    MEDIA_STREAM_IMAGE = 5,
};

struct tmediarequest {
    int streamKind { 0 };
    int streamNumber { 0 };
    // Row of the field in the library's table of that stream kind; -1 while
    // the name is unknown.
    int fieldIndex { -1 };
    TWideString fieldName;
};

class tmediainfoinstance {
public:
    tmediainfoinstance();
    ~tmediainfoinstance();
    tmediainfoinstance(const tmediainfoinstance&) = delete;
    tmediainfoinstance& operator=(const tmediainfoinstance&) = delete;

    // Stream number 0 of that kind.
    void addRequestedField(int streamKind, const char16_t* fieldName);

    // Reads the file; answers the number of general streams (1 once the file
    // could be read, whatever its format; 0 when it cannot be opened).
    int open(const char16_t* path);
    // Reads bytes held in memory. The caller makes the instance current first
    // (makeCurrent); the requests start over as in open.
    int openMemory(const uint8_t* bytes, int64_t length);
    void makeCurrent();
    void close();

    // Text value of a field of stream 0 of that kind, looked up by name;
    // empty when the stream or the field is absent. Dates in UTC read
    // "UTC 2021-05-01 12:30:45".
    TWideString get(int streamKind, const char16_t* fieldName) const;

    const std::vector<tmediarequest>& requests() const { return m_requests; }
    const std::vector<tmediarequest>& pendingRequests() const { return m_pending; }
    bool isDone() const { return m_done; }
    // Bytes handed to the library by the last read, seeks included.
    int64_t bytesFed() const { return m_bytesFed; }

    // The instance that is open on the calling thread, or null.
    static tmediainfoinstance* current();
    // Row of a field name in the library's table of a stream kind (the device
    // fields included), or -1.
    static int fieldTableIndex(int streamKind, const char16_t* fieldName);
    static constexpr int64_t READ_BLOCK_SIZE = 65536;

private:
    struct timpl;

    int readAll(tmediasource& source);
    void resetRequests();
    bool checkRequests();
    int resolveFieldIndex(const tmediarequest& request) const;
    TWideString fieldValue(int streamKind, int streamNumber, int fieldIndex) const;
    void readDeviceFieldsIfMp4(tmediasource& source);

    std::unique_ptr<timpl> m_impl;
    std::vector<tmediarequest> m_requests;
    std::vector<tmediarequest> m_pending;
    bool m_done { false };
    bool m_simpleMode { false };
    int64_t m_bytesFed { 0 };
};

// The free form of tmediainfoinstance::addRequestedField.
void addRequestedField(tmediainfoinstance* instance, int streamKind, const char16_t* fieldName);

#pragma once
// The one-file transfer's shared write buffer and libcurl callbacks.
#include <cstddef>
#include <cstdint>

constexpr std::size_t WRITE_BUFFER_SIZE = 0x4000000;  // 64 MiB

extern unsigned char g_WriteBuffer[WRITE_BUFFER_SIZE];
extern std::size_t g_nWriteBufferUsed;

void AppendToBuffer(const void* data, std::size_t count);
std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* sink);
int ProgressCallback(void* sink, std::int64_t dltotal, std::int64_t dlnow, std::int64_t ultotal,
                     std::int64_t ulnow);
std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* sink);

// libcurl's transfer trace on stderr; off unless the user asks for it.
void SetTransferTrace(bool on);
// What every request names itself: the program and its version.
const char* UserAgent();

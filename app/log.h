#pragma once
// The diagnostic trace "C:\Keystash.log": one line per call, opened and closed each time.
//
// A class that logs declares the source-file field of its lines once:
//     static constexpr const char kLogSourceFile[] = "MainWnd.cpp";
// and writes with LOG_LINE("Init Begin....") or LOG_FORMAT("nStatus: %d", s); the macros
// add the qualified function name ("CMainWnd::Init") and the statement's line number.

void LogLine(const char* sourceFile, const char* function, long line, const char* message);
void LogFormat(const char* sourceFile, const char* function, long line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// TESSALY_QUALIFIED_FUNCTION: "Class::Method" out of __PRETTY_FUNCTION__, computed at
// compile time.
#include "app/log_name.h"

#define LOG_LINE(message) ::LogLine(kLogSourceFile, TESSALY_QUALIFIED_FUNCTION, __LINE__, (message))
#define LOG_FORMAT(...) ::LogFormat(kLogSourceFile, TESSALY_QUALIFIED_FUNCTION, __LINE__, __VA_ARGS__)

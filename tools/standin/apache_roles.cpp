// tools/standin/apache_roles.cpp: the stand-in's httpd.exe and openssl.exe. They take the command
// lines Zerva builds, and do only what Zerva relies on: the exit code and output of "-t", the
// Listen ports, one child, the stop event "ap<pid>_shutdown", the two log files, the key and
// certificate files. Each run is recorded beside the configuration it was given, in
// "<file>.run": "arg <argument>", "cwd <folder>", "env NAME=value" and the role's own lines.
//
// Markers, lines of the configuration that tests write (httpd.exe):
//   # standin: syntax-error <text>   "-t" prints the text (once per marker) and exits with 1
//   # standin: no-listen             the server takes none of its Listen ports
//   # standin: die                   the server exits with 1 at once, after its first log line
//   # standin: ignore-stop           the server and its child never look at the stop event
// A file standin-openssl.txt beside openssl.exe makes it fail: "fail" writes nothing,
// "key-then-fail" writes the key alone, "pair-then-fail" both files; all exit with 1.
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <iterator>
#include <string>
#include <vector>

#include "tools/standin/apache_roles.h"

namespace standin {
namespace {

std::wstring SelfPath() {
    wchar_t self[MAX_PATH * 4] = {};
    ::GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    return self;
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Appends one line; the file stays shared, as Zerva truncates the logs while servers run.
bool AppendLine(const std::wstring& path, const std::string& line) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    WriteBytes(file, line + "\r\n");
    ::CloseHandle(file);
    return true;
}

void RecordRun(const std::wstring& path, const std::vector<std::string>& extra) {
    std::string text;
    for (const auto& arg : g_all) text += "arg " + ToUtf8(arg) + "\r\n";
    wchar_t cwd[MAX_PATH * 4] = {};
    ::GetCurrentDirectoryW(DWORD(std::size(cwd)), cwd);
    text += "cwd " + ToUtf8(cwd) + "\r\n";
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* p = block; p && *p; p += std::wcslen(p) + 1) text += "env " + ToUtf8(p) + "\r\n";
    if (block) ::FreeEnvironmentStringsW(block);
    for (const auto& line : extra) text += line + "\r\n";
    WriteWhole(path + L".run", text);
}

void PrintError(const std::string& line) { WriteBytes(::GetStdHandle(STD_ERROR_HANDLE), line + "\r\n"); }

// ---- httpd.exe ----

struct HttpdOptions {
    bool test = false;       // -t
    std::wstring conf;       // -f
    std::wstring root;       // -d
    std::wstring parentPid;  // set in the child copy
    bool ignoreStop = false; // set in the child copy
};

struct Listener {
    std::wstring address;
    unsigned port = 0;
};

// What the configuration asks of the stand-in.
struct ConfFacts {
    std::vector<Listener> listens;
    std::vector<std::string> syntaxErrors;
    std::string problem;     // a Listen line that cannot be read
    bool noListen = false;
    bool die = false;
    bool ignoreStop = false;
};

bool ParseHttpdArgs(const Args& a, HttpdOptions& options) {
    for (size_t i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == L"-t") options.test = true;
        else if (a[i] == L"-f" && hasValue) options.conf = a[++i];
        else if (a[i] == L"-d" && hasValue) options.root = a[++i];
        else if (a[i] == L"--standin-child" && hasValue) options.parentPid = a[++i];
        else if (a[i] == L"--standin-ignore-stop") options.ignoreStop = true;
        else return false;
    }
    if (options.root.empty()) options.root = FolderOf(FolderOf(SelfPath()));
    if (options.conf.empty()) options.conf = L"conf\\httpd.conf";
    const bool absolute = options.conf.size() > 1 && (options.conf[1] == L':' || options.conf[0] == L'\\');
    if (!absolute) options.conf = options.root + L"\\" + options.conf;
    return true;
}

// "Listen 127.0.0.1:8080" listens on that address, "Listen 8080" on every interface.
bool ParseListen(const std::string& value, Listener& listener) {
    const std::string first = value.substr(0, value.find_first_of(" \t"));
    const size_t colon = first.rfind(':');
    std::string address = colon == std::string::npos ? "0.0.0.0" : first.substr(0, colon);
    if (address.size() > 1 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    const std::string port = colon == std::string::npos ? first : first.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5) return false;
    listener.address.assign(address.begin(), address.end());
    listener.port = unsigned(std::stoul(port));
    return listener.port <= 65535;
}

ConfFacts ReadFacts(const std::string& text) {
    ConfFacts facts;
    const std::string marker = "# standin: syntax-error";
    for (const std::string& raw : Lines(text)) {
        const std::string line = TrimBlanks(raw);
        if (line == "# standin: no-listen") facts.noListen = true;
        if (line == "# standin: die") facts.die = true;
        if (line == "# standin: ignore-stop") facts.ignoreStop = true;
        if (line.compare(0, marker.size(), marker) == 0) {
            facts.syntaxErrors.push_back(TrimBlanks(line.substr(marker.size())));
            continue;
        }
        if (line.size() < 7 || _strnicmp(line.c_str(), "Listen", 6) != 0 || (line[6] != ' ' && line[6] != '\t'))
            continue;
        Listener listener;
        if (ParseListen(TrimBlanks(line.substr(6)), listener)) facts.listens.push_back(listener);
        else facts.problem = "bad Listen line: " + line;
    }
    return facts;
}

std::wstring ShutdownEventName(const std::wstring& pid) { return L"ap" + pid + L"_shutdown"; }

// The child ends with the stop event of its parent (unless told to ignore it), or with the
// parent itself.
int HttpdChild(const HttpdOptions& options) {
    HANDLE parent = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(Number(options.parentPid)));
    HANDLE stop = ::OpenEventW(SYNCHRONIZE, FALSE, ShutdownEventName(options.parentPid).c_str());
    if (!parent || !stop) return 1;
    const HANDLE waits[2] = {parent, stop};
    ::WaitForMultipleObjects(options.ignoreStop ? 1 : 2, waits, FALSE, INFINITE);
    ::CloseHandle(stop);
    ::CloseHandle(parent);
    return 0;
}

DWORD StartChild(bool ignoreStop, HANDLE* process) {
    const std::wstring self = SelfPath();
    std::wstring line = L"\"" + self + L"\" --standin-child " + std::to_wstring(::GetCurrentProcessId());
    if (ignoreStop) line += L" --standin-ignore-stop";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &si, &pi))
        return 0;
    ::CloseHandle(pi.hThread);
    *process = pi.hProcess;
    return pi.dwProcessId;
}

int HttpdServe(const HttpdOptions& options, const ConfFacts& facts) {
    const std::wstring errorLog = options.root + L"\\logs\\error.log";
    const std::string pid = std::to_string(::GetCurrentProcessId());
    if (!AppendLine(errorLog, "[standin] httpd " + pid + " starting")) {
        PrintError("httpd: could not open error log file " + ToUtf8(errorLog));
        return 1;
    }
    if (facts.die) {
        PrintError("httpd: asked to die");
        return 1;
    }
    std::vector<std::string> record = {"pid " + pid};
    for (const Listener& listener : facts.noListen ? std::vector<Listener>() : facts.listens) {
        const unsigned port = ListenTcp(listener.address, listener.port);
        const std::string where = ToUtf8(listener.address) + ":" + std::to_string(listener.port);
        if (port == 0) {
            AppendLine(errorLog, "[standin] could not bind to address " + where);
            PrintError("httpd: could not bind to address " + where);
            return 1;
        }
        record.push_back("listen " + ToUtf8(listener.address) + ":" + std::to_string(port));
    }
    // Created before the child starts, so the child always finds it.
    const std::wstring stopName = ShutdownEventName(std::to_wstring(::GetCurrentProcessId()));
    HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, stopName.c_str());
    HANDLE child = nullptr;
    const DWORD childPid = stop ? StartChild(facts.ignoreStop, &child) : 0;
    if (childPid == 0) {
        PrintError("httpd: cannot start the child process");
        return 1;
    }
    record.push_back("child " + std::to_string(childPid));
    AppendLine(errorLog, "[standin] httpd " + pid + " running, child " + std::to_string(childPid));
    AppendLine(options.root + L"\\logs\\access.log", "[standin] httpd " + pid + " ready");
    RecordRun(options.conf, record);

    const HANDLE waits[2] = {child, stop};
    const DWORD woke = ::WaitForMultipleObjects(facts.ignoreStop ? 1 : 2, waits, FALSE, INFINITE);
    ::WaitForSingleObject(child, 10000);
    ::CloseHandle(child);
    ::CloseHandle(stop);
    const bool clean = woke == WAIT_OBJECT_0 + 1;
    AppendLine(errorLog, clean ? "[standin] httpd " + pid + " shutting down" : "[standin] child ended, exiting");
    return clean ? 0 : 1;
}

// ---- openssl.exe ----

struct OpenSslOptions {
    std::wstring config, keyout, out;
    bool x509 = false;
};

bool ParseOpenSslArgs(const Args& a, OpenSslOptions& options) {
    if (a.empty() || a[0] != L"req") return false;
    for (size_t i = 1; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == L"-x509") options.x509 = true;
        else if (a[i] == L"-nodes" || a[i] == L"-sha256") continue;
        else if ((a[i] == L"-newkey" || a[i] == L"-days") && hasValue) ++i;
        else if (a[i] == L"-config" && hasValue) options.config = a[++i];
        else if (a[i] == L"-keyout" && hasValue) options.keyout = a[++i];
        else if (a[i] == L"-out" && hasValue) options.out = a[++i];
        else return false;
    }
    return options.x509 && !options.config.empty() && !options.keyout.empty() && !options.out.empty();
}

}  // namespace

int Httpd(const Args& a) {
    HttpdOptions options;
    if (!ParseHttpdArgs(a, options)) {
        PrintError("httpd: unknown arguments");
        return 64;
    }
    if (!options.parentPid.empty()) return HttpdChild(options);
    std::string text;
    const bool readable = ReadText(options.conf, text);
    const ConfFacts facts = ReadFacts(text);
    if (options.test) RecordRun(options.conf, {});
    if (!readable) {
        PrintError("httpd: Could not open configuration file " + ToUtf8(options.conf));
        return 1;
    }
    if (!facts.problem.empty() || !facts.syntaxErrors.empty()) {
        if (!facts.problem.empty()) PrintError(facts.problem);
        for (const auto& line : facts.syntaxErrors) PrintError(line);
        return 1;
    }
    if (options.test) {
        PrintError("Syntax OK");
        return 0;
    }
    return HttpdServe(options, facts);
}

int OpenSsl(const Args& a) {
    OpenSslOptions options;
    if (!ParseOpenSslArgs(a, options)) {
        PrintError("openssl: unsupported command line");
        return 1;
    }
    RecordRun(options.config, {});
    std::string request;
    if (!ReadText(options.config, request)) {
        PrintError("openssl: cannot read " + ToUtf8(options.config));
        return 1;
    }
    std::string mode;
    ReadText(FolderOf(SelfPath()) + L"\\standin-openssl.txt", mode);
    mode = TrimBlanks(Lines(mode).empty() ? "" : Lines(mode)[0]);
    if (mode == "fail") {
        PrintError("openssl: asked to fail");
        return 1;
    }
    if (!WriteWhole(options.keyout, "-----BEGIN PRIVATE KEY-----\nstand-in\n-----END PRIVATE KEY-----\n")) return 1;
    if (mode == "key-then-fail") {
        PrintError("openssl: asked to fail after the key");
        return 1;
    }
    if (!WriteWhole(options.out, "-----BEGIN CERTIFICATE-----\nstand-in\n-----END CERTIFICATE-----\n")) return 1;
    if (mode == "pair-then-fail") {
        PrintError("openssl: asked to fail after both files");
        return 1;
    }
    return 0;
}

}  // namespace standin

// nkbuild: compiles VIN data into the decoder's data files, either from the readable
// source folder or from NHTSA's vPIC database.
#include "NkSource.h"
#include "VpicCompiler.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The compile's progress: a one-line bar on standard error when that is a terminal,
// nothing otherwise. Wiped before any line of the log and at the end.
class TerminalBar {
public:
    // The bar draws only when standard error is a terminal, so output sent to a file or pipe gets
    // no escape codes.
    TerminalBar() : m_active(isatty(STDERR_FILENO) == 1) {}
    ~TerminalBar() { clear(); }
    void show(int done, int total, const std::string& stage)
    {
        if (!m_active)
            return;
        // Reaching the total wipes the bar instead of drawing a full one, so nothing of it stays
        // on screen once the compile is done.
        if (total > 0 && done >= total) {
            clear();
            return;
        }
        int columns = 80;
        winsize ws{};
        // Asks the terminal for its width and keeps 80 columns when the call fails or reports
        // zero.
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
            columns = ws.ws_col;
        const int width = 24;
        // Example: done 30 of total 120 gives 30*24/120 = 6 '#' and 18 '.', and 30*100/120 = 25,
        // shown as " 25%".
        const int filled = total > 0 ? done * width / total : 0;
        std::string line = "nkbuild [" + std::string(static_cast<size_t>(filled), '#') +
                           std::string(static_cast<size_t>(width - filled), '.') + "] ";
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", total > 0 ? done * 100 / total : 0);
        line += percent;
        line += " " + stage;
        // The line is cut to one less than the terminal width, but never below 10 characters, so
        // it stays on a single row that "\r" can return to.
        if (line.size() > static_cast<size_t>(std::max(columns - 1, 10)))
            line.resize(static_cast<size_t>(std::max(columns - 1, 10)));
        // "\r" goes back to column 0 and "\x1b[K" erases the rest of the row, so a shorter line
        // leaves no tail of the one before.
        put("\r" + line + "\x1b[K");
        m_drawn = true;
    }
    void clear()
    {
        // Writes only when a bar was drawn, so calling this again, or on a non-terminal, writes
        // nothing.
        if (m_drawn)
            put("\r\x1b[K");
        m_drawn = false;
    }

private:
    // Goes straight to the descriptor with write(), past stdio's buffering, so the bar shows at
    // once; the result is ignored.
    static void put(const std::string& s) { (void)!::write(STDERR_FILENO, s.data(), s.size()); }
    bool m_active;
    bool m_drawn = false;
};

// Standard output that wipes the bar before each line.
class LogBuf : public std::streambuf {
public:
    LogBuf(std::streambuf* out, TerminalBar& bar) : m_out(out), m_bar(bar) {}

protected:
    // With no put area set, every character reaches overflow. At the first character of each line,
    // standard output is flushed and the bar is wiped, so a log line never shares a row with the
    // bar.
    int overflow(int c) override
    {
        if (c == EOF)
            return 0;
        if (m_lineStart) {
            std::cout.flush();
            m_bar.clear();
        }
        // A newline marks the next character as the start of a line.
        m_lineStart = c == '\n';
        return m_out->sputc(static_cast<char>(c));
    }
    int sync() override { return m_out->pubsync(); }

private:
    std::streambuf* m_out;
    TerminalBar& m_bar;
    bool m_lineStart = true;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: nkbuild SOURCE_FOLDER OUTPUT_FOLDER\n"
                 "       nkbuild --from-vpic VPIC_DATABASE --out OUTPUT_FOLDER [--version TEXT] [--types 2,3,7]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc > 1 && std::strcmp(argv[1], "--from-vpic") == 0) {
            nkbuild::VpicOptions options;
            std::string out;
            // Words are read in pairs from argv[1], which is "--from-vpic" itself, so its pair
            // gives the database path. An unpaired word leaves argc even and is refused below.
            for (int i = 1; i + 1 < argc; i += 2) {
                const std::string opt = argv[i], val = argv[i + 1];
                if (opt == "--from-vpic")
                    options.database = val;
                else if (opt == "--out")
                    out = val;
                else if (opt == "--version")
                    options.version = val;
                else if (opt == "--types") {
                    // --types replaces the default types rather than adding to them. Each
                    // comma-separated piece must be digits only, so "2,,3" is refused.
                    options.vehicleTypes.clear();
                    std::istringstream in(val);
                    std::string t;
                    while (std::getline(in, t, ',')) {
                        if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) {
                            std::fprintf(stderr, "nkbuild: --types takes vPIC vehicle-type numbers, such as 2,3,7,10\n");
                            return 2;
                        }
                        // A number too large for int makes std::stoi throw, and the catch at the
                        // end reports it.
                        options.vehicleTypes.insert(std::stoi(t));
                    }
                } else
                    return usage();
            }
            if (argc % 2 == 0 || options.database.empty() || out.empty())
                return usage();
            const auto start = std::chrono::steady_clock::now();
            nkbuild::VpicStats stats;
            TerminalBar bar;
            // The bar lives in this scope, so the callback holding it by reference stays valid
            // through the compile.
            options.progress = [&bar](int done, int total, const std::string& stage) { bar.show(done, total, stage); };
            LogBuf logBuf(std::cout.rdbuf(), bar);
            std::ostream log(&logBuf);
            const nkbuild::Source source = nkbuild::compileVpic(options, &stats, &log);
            // Wiped before the summary, because that printf goes to standard output directly and
            // not through LogBuf.
            bar.clear();
            const auto files = nkbuild::writeAll(source, out);
            const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("model years %d-%d: %d WMIs, %d index entries, %d vehicle groups, %d vehicle records, "
                        "%zu files, %d manufacturer-code entries, %.1f s\n",
                        stats.firstYear, stats.newestYear, stats.wmis, stats.entries, stats.groups, stats.records,
                        files.size(), stats.wmiFileEntries, secs);
            return 0;
        }
        // The other form takes a source folder and an output folder, and prints the path of each
        // file written.
        if (argc != 3)
            return usage();
        const nkbuild::Source source = nkbuild::readSource(argv[1]);
        for (const std::string& f : nkbuild::writeAll(source, argv[2]))
            std::printf("wrote %s\n", f.c_str());
    } catch (const std::exception& e) {
        // Any exception, including compileVpic's runtime_error, exits with 1, while usage errors
        // exit with 2.
        std::fprintf(stderr, "nkbuild: %s\n", e.what());
        return 1;
    }
    return 0;
}

#pragma once
// The outline of a vector path: SVG path data (M m L l H h V v C c S s Q q
// T t A a Z z) parsed once into commands, turned into a kit path at each
// draw, arcs converted to cubic curves; and the trimming of a built path.

#include <cstddef>
#include <vector>

namespace gk {
class Path;
}

namespace kelm {

struct tPathCommand {
    char letter { 0 };
    std::vector<float> numbers;
};

class VectorPathData {
public:
    // Parses `length` bytes of path data; it never reads further, so the
    // text need not end with a zero. Data that does not parse leaves no
    // commands (the path draws nothing), logs one line and answers false.
    // What is tolerated: separators anywhere, numbers before the first
    // command or after a close (skipped), incomplete argument groups.
    bool parse(const char* text, size_t length);
    bool parse(const char* text);
    void clear() { m_commands.clear(); }

    const std::vector<tPathCommand>& commands() const { return m_commands; }
    bool isEmpty() const { return m_commands.empty(); }

    // Appends the outline to `path`.
    void buildPath(gk::Path& path) const;

    // The numbers of one command, read from `text` (just after its letter)
    // up to the next command letter; answers the count of bytes consumed.
    // `bad` is set when a token is not a number in full, or when an arc's
    // flag (the 4th and 5th value of each group of `letter` 'A' or 'a') is
    // anything but the single character 0 or 1.
    static size_t readNumbers(const char* text, size_t length, std::vector<float>& out, bool* bad,
        char letter = 0);

    // An elliptical arc from (x0, y0) to (x1, y1) as cubic curves appended to
    // `path`: radii a and b, the x axis turned by `degrees`. A zero radius
    // gives a straight line.
    static void arcTo(gk::Path& path, double x0, double y0, double x1, double y1, double a, double b,
        double degrees, bool largeArc, bool sweep);

    // Keeps the part of the path's first contour between the fractions
    // start + offset and end + offset of its length (each taken modulo 1,
    // wrapping round the end). Nothing to do for start 0 and end 1.
    static void trim(gk::Path& path, float start, float end, float offset);

    // Numbers per argument group of a command letter.
    static size_t groupSize(char letter);

private:
    std::vector<tPathCommand> m_commands;
};

} // namespace kelm

#pragma once
// An owning, ordered list of TAnsiString with splitting and writing to a file.
// Items keep their insertion order; duplicates and empty items are allowed.
// One thread at a time.

class TAnsiString;

class TAnsiStrings {
public:
    TAnsiStrings();
    // An empty list followed by split(text, separators).
    TAnsiStrings(const char* text, const char* separators);
    TAnsiStrings(const TAnsiStrings& other);
    // Takes the other's items; the other is left empty and usable.
    TAnsiStrings(TAnsiStrings&& other);
    TAnsiStrings& operator=(const TAnsiStrings& other);
    TAnsiStrings& operator=(TAnsiStrings&& other);
    virtual ~TAnsiStrings();

    int count() const;
    // Index 0 .. count() - 1; std::out_of_range outside.
    TAnsiString& operator[](int index);
    const TAnsiString& operator[](int index) const;

    void add(const TAnsiString& text);
    // The new item takes the argument's storage; the argument is left empty.
    void add(TAnsiString&& text);
    void add(const char* text); // null adds an empty item
    void clear();
    void copyFrom(const TAnsiStrings& other);

    // The pieces between any of the separator characters; a separator at the
    // very end adds no empty piece ("a,,b" gives a, "", b; "a," gives a). No
    // separators: splitLines(text).
    void split(const char* text, const char* separators);
    // The lines of the text, ending at CR LF, LF or CR; a break at the very end
    // adds no empty line. n > 0: at most n bytes are consumed.
    void splitLines(const char* text, int n = 0);
    // Writes the items joined by LF (an LF also comes first when the first
    // item is empty), with no NUL after them, replacing the file atomically
    // and creating missing folders. True when every byte was written.
    bool saveToFile(const char16_t* path) const;

private:
    struct tprivate;
    tprivate* m_private { nullptr };
};

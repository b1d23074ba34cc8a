#pragma once
// An owning, ordered list of TWideString: the file lists of the system.
// Items keep their insertion order; duplicates and empty items are allowed.
// One thread at a time.

class TWideString;

class TWideStrings {
public:
    TWideStrings();
    TWideStrings(const TWideStrings& other);
    // Takes the other's items; the other is left empty and usable.
    TWideStrings(TWideStrings&& other);
    TWideStrings& operator=(const TWideStrings& other);
    TWideStrings& operator=(TWideStrings&& other);
    virtual ~TWideStrings();

    int count() const;
    // Index 0 .. count() - 1; std::out_of_range outside.
    TWideString& operator[](int index);
    const TWideString& operator[](int index) const;

    void add(const TWideString& text);
    void add(const char16_t* text); // null adds an empty item
    void clear();
    void copyFrom(const TWideStrings& other);
    // The pieces between ';' characters, by the rules of TAnsiStrings::split.
    void split(const char16_t* text);
    // The items separated by NUL units (a NUL also comes first when the first
    // item is empty); callers add the final NUL of a double-NUL list.
    TWideString joinNul() const;

    // Sends every listed file that exists to the trash (or deletes it for good),
    // each path once, 500 paths a batch. True when every file was handled,
    // also when there was nothing to delete. Paths that failed are appended to
    // `failed` when given; a file that cannot be trashed stays where it is.
    // (Defined with the deletion code, ttrash.cpp.)
    bool deleteFileList(bool toRecycleBin, TWideStrings* failed = nullptr) const;

private:
    struct tprivate;
    tprivate* m_private { nullptr };
};

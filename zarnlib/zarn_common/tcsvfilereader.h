#pragma once
// Comma-separated text: quoting one field for writing, and reading a whole
// file record by record and field by field into a callback object.
//
// The field buffer behind csvQuoteField and csvParseField belongs to the
// calling thread: a returned field stays valid until that thread's next call
// of either function.

class TCsvFileReader {
public:
    class tcallbacks {
    public:
        virtual ~tcallbacks() = default;
        // Kept for slot order; the reader never calls it.
        virtual bool reserved() { return false; }
        // 1 skips this record, 2 stops reading, anything else goes on. The
        // record text is as the file holds it, line breaks included.
        virtual int onReadLine(int record, const char* text) { return 0; }
        // 1 ends this record's fields, 2 stops reading after this record.
        virtual int onReadItem(int record, int column, const char* field) { return 0; }
        // True stops reading; the record is then not counted.
        virtual bool onLineFinished(int record, const char* text) { return false; }
        virtual void finished(int count) {}
    };

    explicit TCsvFileReader(tcallbacks* callbacks = nullptr) : m_callbacks(callbacks) {}
    virtual ~TCsvFileReader() = default;

    // Reads and parses the whole file; the record count, or -2 when the file
    // is missing, empty or unreadable.
    int openFile(const char16_t* path);
    // Parses NUL-terminated text (a NUL ends it); answers the record count.
    int parse(const char* text);

private:
    tcallbacks* m_callbacks { nullptr };
};

// Null gives null; a text that needs no quoting comes back as the same
// pointer; otherwise the quoted text (every quote doubled) in the thread's
// field buffer.
const char* csvQuoteField(const char* text);
// Takes the next field of one record into *field (unquoted, in the thread's
// field buffer) and answers the cursor of the field after it, or null when
// the record has no further field. A field that ends at a comma is always
// followed by another one, so "a,b," gives three fields, the last empty.
const char* csvParseField(const char* cursor, const char** field);

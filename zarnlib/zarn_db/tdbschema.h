#pragma once
// The declarative description of a database: a user version and its tables,
// each table its columns with the indexes they take part in. Schemas are
// constant data of their owners, alive for the life of the process.

#include <cstdint>

class CppSQLite3DB;
struct ttabledef;

// Number of composite index groups a column can join.
constexpr int kCompositeIndexGroups = 5;

struct tcolumndef {
    // Non-zero puts the column into composite index group 0..4.
    unsigned char m_compositeGroups[kCompositeIndexGroups] {};
    // 1 gives the column an index of its own (none for "INTEGER PRIMARY KEY").
    int32_t m_singleIndex { 0 };
    const char* m_name { nullptr };
    // Used verbatim in CREATE TABLE, e.g. "VARCHAR(1024)".
    const char* m_type { nullptr };
};

// Called after the table and its indexes were made in a new file; false fails
// the whole creation.
typedef bool (*ttablecreatedcallback)(CppSQLite3DB* db, const ttabledef* table);
// Called when the file's user_version is below the schema's; false fails the upgrade.
typedef bool (*ttableupgradecallback)(CppSQLite3DB* db, int storedVersion, const ttabledef* table);

struct ttabledef {
    const char* m_name { nullptr };
    int32_t m_columnCount { 0 };
    const tcolumndef* m_columns { nullptr };
    ttablecreatedcallback m_onCreated { nullptr };
    ttableupgradecallback m_onUpgrade { nullptr };
};

struct tdbschema {
    int32_t m_userVersion { 0 };
    int32_t m_tableCount { 0 };
    const ttabledef* const* m_tables { nullptr };
};

#include "formats/mdbreader.h"

#include <cstdlib>

#include <mdbtools.h>

#include "text/encoding.h"

namespace tabrimo
{
namespace
{
struct Database
{
    MdbHandle *mdb = nullptr;
    ~Database()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

struct TableDef
{
    MdbTableDef *table = nullptr;
    std::vector<char *> values;
    std::vector<int> lengths;
    ~TableDef()
    {
        for (char *v : values)
            g_free(v);
        if (table)
            mdb_free_tabledef(table);
    }
};

bool shownAsText(int type)
{
    switch (type) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_DATETIME:
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID:
    case MDB_NUMERIC: return true;
    default: return false;
    }
}

// A date field as the zh-CN short date (and time when it has one).
std::string shownDate(std::string text)
{
    const std::string midnight = " 0:00:00";
    if (text.size() > midnight.size() && text.compare(text.size() - midnight.size(), midnight.size(), midnight) == 0)
        text.resize(text.size() - midnight.size());
    return text;
}

// The code page of an Access 97 (Jet 3) database's text: the one its header states, else the
// one of its locale; a database that says nothing is read in GB18030 (GBK), as a Chinese
// system would have written it.
std::string jet3CodePage(const MdbFile &f)
{
    int codePage = f.code_page != 1252 ? f.code_page : 0;
    if (codePage == 0)
        codePage = codePageOfLanguage(f.lang_id);
    if (codePage == 0)
        codePage = f.code_page == 0 ? 936 : 1252;
    return codePageName(codePage);
}
} // namespace

ReadResult readAccess(const std::string &path, const ReadOptions &options, const ReadObserver &)
{
    Database db;
    db.mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!db.mdb)
        return ReadResult::failure("文件不是可读的 Access 数据库（已损坏、已加密或格式不受支持）");
    if (IS_JET3(db.mdb)) {
        // libmdb takes a Jet 3 database's code page from the environment when it opens it.
        const std::string codePage = !options.legacyCodePage.empty() ? options.legacyCodePage
                                                                     : jet3CodePage(*db.mdb->f);
        if (codePage != "CP1252") {
            setenv("MDB_JET3_CHARSET", codePage.c_str(), 1);
            mdb_close(db.mdb);
            db.mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
            unsetenv("MDB_JET3_CHARSET");
            if (!db.mdb)
                return ReadResult::failure("文件不是可读的 Access 数据库（已损坏、已加密或格式不受支持）");
        }
    }
    mdb_set_date_fmt(db.mdb, "%Y/%-m/%-d %-H:%M:%S");
    if (!mdb_read_catalog(db.mdb, MDB_TABLE))
        return ReadResult::failure("数据库的表目录无法读取（文件已损坏或已加密）");

    ReadResult result;
    Document &doc = result.document;
    doc.kind = DocumentKind::Database;
    int tables = 0;
    for (unsigned int i = 0; i < db.mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(db.mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry))
            continue;
        if (++tables > options.maxSheets) {
            ++doc.sheetsLeftOut;
            continue;
        }
        TableDef def;
        def.table = mdb_read_table(entry);
        Sheet sheet(options.leadingColumns);
        sheet.name = entry->object_name;
        if (!def.table || !mdb_read_columns(def.table)) {
            doc.sheets.push_back(std::move(sheet));
            continue;
        }
        const unsigned int cols = def.table->num_cols;
        if (cols == 0 || static_cast<std::size_t>(def.table->num_rows + 1) * cols > options.maxCells) {
            if (cols != 0)
                return ReadResult::failure("数据表“" + sheet.name + "”过大");
            doc.sheets.push_back(std::move(sheet));
            continue;
        }
        mdb_rewind_table(def.table);
        def.values.assign(cols, nullptr);
        def.lengths.assign(cols, 0);
        std::vector<int> types(cols);
        for (unsigned int c = 0; c < cols; ++c) {
            auto *column = static_cast<MdbColumn *>(g_ptr_array_index(def.table->columns, c));
            sheet.set(0, static_cast<int>(c), column->name);
            types[c] = column->col_type;
            def.values[c] = static_cast<char *>(g_malloc0(MDB_BIND_SIZE));
            // Only the kinds of field the library can turn into text are bound; others (pictures,
            // binary data, newer kinds) stay empty.
            if (shownAsText(types[c]))
                mdb_bind_column(def.table, static_cast<int>(c) + 1, def.values[c], &def.lengths[c]);
        }
        int row = 1;
        while (mdb_fetch_row(def.table)) {
            if (row >= options.maxRows)
                return ReadResult::failure(
                    "数据表“" + sheet.name + "”的记录超过 " + std::to_string(options.maxRows) + " 条");
            for (unsigned int c = 0; c < cols; ++c) {
                if (!shownAsText(types[c]))
                    continue;
                std::string text;
                if (types[c] == MDB_BOOL)
                    text = def.values[c][0] == '1' ? "True" : "False";
                else if (def.lengths[c] > 0)
                    text.assign(def.values[c], strnlen(def.values[c], MDB_BIND_SIZE));
                if (types[c] == MDB_DATETIME)
                    text = shownDate(text);
                if (!text.empty())
                    sheet.set(row, static_cast<int>(c), text);
            }
            ++row;
        }
        // A table without records still shows its field names, as a one-row sheet.
        doc.sheets.push_back(std::move(sheet));
    }
    if (tables == 0)
        doc.notes.push_back("数据库中没有用户表。");
    return result;
}
} // namespace tabrimo

#pragma once

#include "CombinedSearch.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <stdexcept>

class DataSet;

/**
 * The rules of the super search: a list of condition rows (a column of the
 * query window, an operator that fits the column's kind, one or two values)
 * joined by "and" and "or", run over one branch (or, for a Super user, any
 * branch or all of them) into the query window's result list, and the
 * searches a user keeps by name.
 *
 * Columns and operators come only from the fixed lists of this module; every
 * typed value reaches the statement as a bound parameter, so quotes,
 * backslashes, "%" and "_" are looked for as the characters they are.
 */
namespace SuperSearch
{

/** What a column holds, which decides the operators it offers and how values are read. */
enum class Kind {
    Text,    ///< any text
    Integer, ///< whole numbers (counts, the number)
    Decimal, ///< amounts, weights, rates
    Date,    ///< date-time text "yyyy-MM-dd HH:mm:ss", compared by its day
};

/** One column the search can ask about. */
struct Column {
    QString field; ///< GoodsInfo column
    QString title; ///< the query window's title of it
    Kind kind = Kind::Text;
};

/** Returns the columns, in the query window's order (its calculated columns left out). */
const QList<Column> &columns();
/** Returns the column named \a field (without regard to case), nullptr when there is none. */
const Column *column(const QString &field);

/** The comparisons, in the order the operator lists show them. */
enum class Op {
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Contains,
    StartsWith,
    Empty,
    NotEmpty,
    Between,
};

/** Returns the caption of \a op: "=", "≠", "<", "≤", ">", "≥", "包含", "开头是", "为空", "不为空",
 * "介于". */
QString opCaption(Op op);
/** Returns the stable name \a op is saved under ("eq", "ne", ...). */
QString opName(Op op);
/** Returns the operator saved as \a name; false when there is none. */
bool opFromName(const QString &name, Op *op);
/**
 * Returns the operators that fit \a kind: texts compare for equality,
 * containment and a prefix; numbers and dates compare by order and range;
 * every kind can be empty or not.
 */
QList<Op> operatorsFor(Kind kind);
/** Returns how many values \a op needs: 0 (empty, not empty), 2 (between) or 1. */
int valueCount(Op op);

/** One condition row as the user set it. */
struct Condition {
    QString field;
    Op op = Op::Equal;
    QString value;
    QString value2;              ///< the upper bound of "between"
    bool orWithPrevious = false; ///< joined to the rows before by "or" instead of "and"
    bool operator==(const Condition &) const = default;
};

/**
 * A condition the search cannot use; nothing has been run. row() is the
 * 0-based row, -1 for the search as a whole; message() is the text shown.
 */
class InputError : public std::runtime_error
{
public:
    InputError(int row, const QString &message);
    int row() const { return m_row; }
    QString message() const { return m_message; }

private:
    int m_row;
    QString m_message;
};

/** A where-condition with its bound values in placeholder order. */
struct Filter {
    QString sql;
    QVariantList params;
};

/**
 * Returns the condition of \a rows: "and" binds closer than "or", so
 * a and b or c reads (a and b) or (c); the whole is in parentheses.
 * Texts are compared exactly as typed (case included); dates by their day,
 * the value a valid "yyyy-MM-dd"; "≠" also finds rows where the column is
 * empty. Throws InputError for no rows, an unknown column, an operator that
 * does not fit the column, a missing value, or a value that is not a number
 * or a date where one is needed.
 */
Filter buildFilter(const QList<Condition> &rows, const QSqlDatabase &db);

/** The branch choice that stands for every branch. */
inline const QString kAllBranches = QStringLiteral("*");

/** Returns true when the current user may choose a branch (level Super). */
bool canChooseBranch();

/**
 * Returns the branch the search runs over for the choice \a requested
 * (empty: the user's own; kAllBranches: all, returned as kAllBranches).
 * A choice other than the user's own branch is refused with InputError
 * unless the user's level is Super.
 */
QString effectiveBranch(const QString &requested);

/** Returns the branches a Super user may choose from, in name order. Throws DbError. */
QStringList branches(const QSqlDatabase &db);

/**
 * Returns the statement of the result list: every column of GoodsInfoSubView
 * for \a branch (kAllBranches: every branch) and \a filter, by agent and
 * input date, with its values in placeholder order.
 */
Filter searchSql(const QString &branch, const Filter &filter);

/**
 * Runs the search \a rows over the branch chosen as \a requestedBranch into
 * \a goods (the query window's result list) and returns whether it found
 * rows and the totals line of those rows. Throws InputError (nothing run)
 * and DbError.
 */
CombinedSearch::Outcome run(DataSet &goods, const QList<Condition> &rows,
                            const QString &requestedBranch = {});

// --- saved searches ---------------------------------------------------------

/** A search as it is kept: its rows and its branch choice. */
struct Saved {
    QList<Condition> rows;
    QString branch; ///< empty: the user's own
};

/** Returns \a saved as the text it is stored as (JSON). */
QString encode(const Saved &saved);
/**
 * Returns the search stored as \a text. Rows naming a column or an operator
 * this program does not know are refused: false, with \a out untouched.
 */
bool decode(const QString &text, Saved *out);

/** Returns the names of the searches user \a userId keeps, in name order. Throws DbError. */
QStringList savedNames(const QSqlDatabase &db, int userId);
/**
 * Keeps \a saved as \a name for user \a userId, replacing a search of that
 * name (one statement, so two desks saving the same name leave one row).
 * Throws InputError for an empty or over-long name, DbError.
 */
void save(const QSqlDatabase &db, int userId, const QString &name, const Saved &saved);
/** Reads the search \a name of user \a userId; false when there is none or it cannot be used. */
bool load(const QSqlDatabase &db, int userId, const QString &name, Saved *out);
/** Removes the search \a name of user \a userId. Throws DbError. */
void remove(const QSqlDatabase &db, int userId, const QString &name);

/** The longest name a search can be kept under. */
inline constexpr int kNameMax = 50;

} // namespace SuperSearch

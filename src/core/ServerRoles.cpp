/*
 * Gives each desk user of a PostgreSQL database a server role of his own, named login@database,
 * and signs him in through it. schemaStatements() returns the functions, triggers and policies
 * that decide what such a role may do, and they all find the user by cutting the login out of the
 * session's role name. enable() then makes the roles, grants the rights and switches row security
 * on, so it needs those statements to have run before. The existence of the group role is the
 * shared switch: the trigger on UserInfo does nothing without it, and active() reports it. After
 * that signIn() opens connections, taking a user with an old stored hash once through the door
 * role, and setPassword() changes passwords through a server function.
 */
#include "ServerRoles.h"

#include "Database.h"
#include "DbError.h"
#include "Lifecycle.h"
#include "Password.h"
#include "Rights.h"
#include "Sql.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

namespace ServerRoles
{

namespace
{

// The texts of both prefixes are also written out in the trigger of roleKeeping(), and the first
// one in active(). A changed prefix must be changed there too, or the trigger and active() look
// for a group that enable() never made.
const QString kGroupPrefix = QStringLiteral("quavik_desks");
const QString kFirstPrefix = QStringLiteral("quavik_first");

// Tables whose rows belong to one branch, with the column naming it.
struct BranchTable {
    // Both names go into the SQL unquoted, so the server folds them to lower case and the mixed
    // spelling in the list makes no difference.
    const char *table;
    const char *column;
};
// An entry here gets its policy from policies() and its row security from enable(), but no grant:
// that comes from the table lists in enable(). The policies are created without asking whether the
// table exists, so a name that is missing in the database stops the schema statements.
const BranchTable kBranchTables[] = {
    {"GoodsInfo", "Addr"},    {"DeleteInfo", "Addr"},   {"querimony", "addr"},
    {"ConsignInfo", "Addr"},  {"TransitInfo", "Addr"},  {"GDConsignInfo", "Addr"},
    {"DeliverMode", "Addr"},  {"ArrivedInfo", "Addr"},  {"setother", "addr"},
    {"stopcompany", "addr"},  {"curscode", "addr"},     {"UnuserfulInfo", "Addr"},
    {"DepartInfo", "Addr"},
};

// Views over branch tables read with the reader's rights, so the policies
// hold through them too. UserInfoview stays the owner's: it is the list of
// all users for messages, without the password column.
const char *const kInvokerViews[] = {"GoodsInfoSubView", "GoodsInfoView", "SignatoryInfo",
                                     "viewfinaceconfigtotal"};

// The functions' own settings: run as their owner, searching nothing a desk
// could have put first.
const QString kDefiner =
    QStringLiteral(" security definer set search_path = pg_catalog, public, pg_temp ");

// Builds an SQL array literal, such as array['flownote','remark']::text[]. The cast gives an empty
// list its type, which the server could not work out from array[] alone.
QString sqlList(const QStringList &items)
{
    QStringList quotedItems;
    for (const QString &i : items)
        quotedItems << quoted(i);
    return QStringLiteral("array[%1]::text[]").arg(quotedItems.join(QLatin1Char(',')));
}

// Columns a confirmed consignment may still change: those of the changes
// that do not need it unconfirmed (sign-off texts, the undo of the
// confirmation, settlement), and the log. The money columns among them have
// their own checks.
QStringList confirmedWritable()
{
    // All names are kept in lower case because goodsGuard() removes them as keys from
    // to_jsonb(row), and the keys there are the folded column names. "FlowNote" would match no
    // key, and every log entry on a confirmed row would be refused.
    QSet<QString> cols = {QStringLiteral("flownote"), QStringLiteral("remark")};
    // Walks the changes by their number, both ends included. A change added before Arrive or after
    // ReturnGoods is not looked at, so its columns stay locked on a confirmed row unless another
    // change in the range writes them.
    for (int c = int(Lifecycle::Change::Arrive); c <= int(Lifecycle::Change::ReturnGoods); ++c) {
        const Lifecycle::ChangeDef &def = Lifecycle::definition(Lifecycle::Change(c));
        // One rule that needs the unconfirmed state is enough to leave out the whole change. Its
        // columns can still enter the list through another change that writes them too.
        bool needsUnconfirmed = false;
        for (const Lifecycle::Rule &r : def.rules)
            if (r.needs == Lifecycle::State::Unconfirmed)
                needsUnconfirmed = true;
        if (needsUnconfirmed)
            continue;
        for (const QString &w : def.writes)
            cols.insert(w.toLower());
    }
    // A QSet has no fixed order, so the list is sorted to make the generated trigger text the same
    // at every run.
    QStringList out(cols.begin(), cols.end());
    out.sort();
    return out;
}

// One branch per right of the program's list: the name picks its column.
QString rightCases()
{
    // Each name is used twice, as the text to compare and as a column of UserPower: DeleteRed
    // gives " when 'DeleteRed' then p.DeleteRed::integer". The server looks the columns up when
    // the function first runs, not when it is created, so a name without its column shows up only
    // at the first check of a right.
    QString out;
    for (const QString &name : Rights::names())
        out += QStringLiteral(" when %1 then p.%2::integer").arg(quoted(name), name);
    return out;
}

// Builds the functions as a chain: login, then user number, then branch, name and level, then
// rights, then who may manage whom. Those that read UserInfo or UserPower run as their owner, so
// their answer does not depend on which rows or columns the caller may read. Null travels down the
// chain for a session without a user and ends as false in quavik_is_super() and
// quavik_has_right().
QString functions()
{
    // The database name is joined on the server at each call, so the same statement text fits a
    // database of whatever name.
    const QString groupExpr = quoted(kGroupPrefix + QLatin1Char('@')) +
                              QStringLiteral(" || current_database()");
    // For the role anna@db1 in database db1, the last 3 + 1 characters are "@db1", and left()
    // keeps 8 - 3 - 1 = 4 characters, "anna". The group is looked up with to_regrole() first
    // because pg_has_role() raises an error for a role that does not exist.
    QString s;
    // Who is asking: the login name behind the session's role, null for a
    // session that is no desk user's (the administrator, a shared account).
    // session_user, not current_user: it stays the signed-in role inside the
    // functions below, and a desk role cannot change it.
    // PL/pgSQL rather than SQL: its statements' plans are kept for the
    // session, where a SQL function with its own settings is planned anew at
    // every call (1 ms each, per row of a batch).
    s += QStringLiteral(
             "create or replace function quavik_session_login() returns text language plpgsql "
             "stable set search_path = pg_catalog, pg_temp as $$ declare grp text := %1; begin "
             "if right(session_user::text, length(current_database()) + 1) <> '@' || current_database() "
             "then return null; end if; "
             "if to_regrole(quote_ident(grp)) is null then return null; end if; "
             "if not pg_has_role(session_user, grp, 'MEMBER') then return null; end if; "
             "return left(session_user::text, length(session_user::text) - length(current_database()) - 1); "
             "end $$;\n")
             .arg(groupExpr);
    // A null login equals no LoginName, so the result is null for a session that is no desk
    // user's. Should a login name stand in two rows, the lowest NumID is taken, so that all checks
    // agree on one user.
    s += QStringLiteral("create or replace function quavik_my_id() returns integer language "
                        "plpgsql stable") +
         kDefiner +
         QStringLiteral("as $$ begin return (select NumID from UserInfo where LoginName = "
                        "quavik_session_login() order by NumID limit 1); end $$;\n");
    // Without a user the branch is null, and a comparison with null is not true, so the branch
    // policies then show no row.
    s += QStringLiteral("create or replace function quavik_my_branch() returns text language "
                        "plpgsql stable") +
         kDefiner +
         QStringLiteral("as $$ begin return (select Addr from UserInfo where NumID = "
                        "quavik_my_id()); end $$;\n");
    s += QStringLiteral("create or replace function quavik_my_name() returns text language "
                        "plpgsql stable") +
         kDefiner +
         QStringLiteral("as $$ begin return (select UserName from UserInfo where NumID = "
                        "quavik_my_id()); end $$;\n");
    // The coalesce turns a missing user and an empty level into false. Callers use the result
    // under "not", where a null would make the condition null and the refusal would not be raised.
    s += QStringLiteral("create or replace function quavik_is_super() returns boolean language "
                        "plpgsql stable") +
         kDefiner +
         QStringLiteral("as $$ begin return coalesce((select UserLevel = 'Super' from UserInfo "
                        "where NumID = quavik_my_id()), false); end $$;\n");
    // The one rights check of the server: the caller's own rights row, the
    // name only from the program's list (a key of the row, never SQL).
    s += QStringLiteral("create or replace function quavik_has_right(p_right text) returns boolean "
                        "language plpgsql stable") +
         kDefiner +
         QStringLiteral("as $$ declare v integer; begin "
                        "if p_right is null or not (p_right = any (%1)) then "
                        "raise exception '未知的权限名称。' using errcode = '22023'; end if; "
                        "select (case p_right %2 end) into v from UserPower p "
                        "where p.NumID = quavik_my_id(); "
                        "return coalesce(v <> 0, false); end $$;\n")
             .arg(sqlList(Rights::names()), rightCases());
    // May the caller administer a user of this branch and level: Super every
    // user, anybody else with the right the users of his own branch below Super.
    s += QStringLiteral("create or replace function quavik_may_manage(p_addr text, p_level text) "
                        "returns boolean language plpgsql stable") +
         kDefiner +
         QStringLiteral("as $$ begin return quavik_has_right('UserManage') and (quavik_is_super() or "
                        "(p_addr = quavik_my_branch() and coalesce(p_level, '') <> 'Super')); "
                        "end $$;\n");
    // When the inner select yields null, as for a rights row whose user is not in UserInfo, the
    // UserManage right alone decides.
    s += QStringLiteral("create or replace function quavik_may_manage_user(p_user integer) "
                        "returns boolean language plpgsql stable") +
         kDefiner +
         QStringLiteral("as $$ begin return coalesce((select quavik_may_manage(Addr, UserLevel) "
                        "from UserInfo where NumID = p_user), quavik_has_right('UserManage')); "
                        "end $$;\n");
    return s;
}

// The trigger compares whether a name stood in GetMoneyMan, ConfirmMan and SettleAccountsMan
// before the write with whether one stands there after it. GetMoneyMan going from '' to a name is
// a payment and asks for MoneyAffirm or Driver; the way back asks for Cancellation. On an insert
// the three "was" flags stay false, so a row that arrives already paid needs the same right as a
// later payment. A row confirmed and settled in one write asks for SettleAccounts and not for
// FinanceAffirm as well.
QString goodsGuard()
{
    // The guard takes these keys out of both the old and the new row and demands that the rest is
    // equal, so a column added to GoodsInfo is locked on confirmed rows until a change in
    // Lifecycle lists it. The comparison applies when the row is confirmed before and after; an
    // undo of the confirmation goes to the check for Super instead. In the log, "a" may become
    // "ab", but not "b".
    const QString writable = sqlList(confirmedWritable());
    // Rights of the money columns, the confirmed row's lock and the log that
    // only grows, for desk users; the administrator's own writes pass.
    return QStringLiteral(
               "create or replace function quavik_goods_guard() returns trigger language plpgsql "
               "set search_path = pg_catalog, public, pg_temp as $$ "
               "declare was_paid boolean := false; was_conf boolean := false; "
               "was_settled boolean := false; old_log text := ''; "
               "now_paid boolean := coalesce(new.GetMoneyMan, '') <> ''; "
               "now_conf boolean := coalesce(new.ConfirmMan, '') <> ''; "
               "now_settled boolean := coalesce(new.SettleAccountsMan, '') <> ''; "
               "begin "
               // Sessions of no user's role (the administration, its bulk
               // writes) pass at the cost of a text comparison.
               "if right(session_user::text, length(current_database()) + 1) <> "
               "'@' || current_database() then return new; end if; "
               "if quavik_session_login() is null then return new; end if; "
               "if TG_OP = 'UPDATE' then "
               "was_paid := coalesce(old.GetMoneyMan, '') <> ''; "
               "was_conf := coalesce(old.ConfirmMan, '') <> ''; "
               "was_settled := coalesce(old.SettleAccountsMan, '') <> ''; "
               "old_log := coalesce(old.FlowNote, ''); "
               "if left(coalesce(new.FlowNote, ''), length(old_log)) <> old_log then "
               "raise exception '操作记录只能在末尾追加，不能改写。' using errcode = '42501'; end if; "
               "if was_conf and now_conf and ((to_jsonb(new) - %1) <> (to_jsonb(old) - %1)) then "
               "raise exception '这票货已经确收，不能作任何修改！' using errcode = '42501'; end if; "
               "end if; "
               "if not was_paid and now_paid and not (quavik_has_right('MoneyAffirm') or "
               "quavik_has_right('Driver')) then "
               "raise exception '您没有收银的权限。' using errcode = '42501'; end if; "
               "if was_paid and not now_paid and not quavik_has_right('Cancellation') then "
               "raise exception '您没有收银取消的权限。' using errcode = '42501'; end if; "
               "if not was_settled and now_settled and not quavik_has_right('SettleAccounts') then "
               "raise exception '您没有欠款结账的权限。' using errcode = '42501'; end if; "
               "if was_settled and not now_settled and not quavik_is_super() then "
               "raise exception '只有 Super 级用户可以取消结账。' using errcode = '42501'; end if; "
               "if not was_conf and now_conf and not now_settled and "
               "not quavik_has_right('FinanceAffirm') then "
               "raise exception '您没有财务确认的权限。' using errcode = '42501'; end if; "
               "if was_conf and not now_conf and not quavik_is_super() then "
               "raise exception '只有 Super 级用户可以取消确收。' using errcode = '42501'; end if; "
               "return new; end $$;\n"
               "drop trigger if exists quavik_goods_guard on GoodsInfo;\n"
               "create trigger quavik_goods_guard before insert or update on GoodsInfo "
               "for each row execute function quavik_goods_guard();\n")
        .arg(writable);
}

// A policy sees either the old or the new row and cannot tell which columns changed, so this
// trigger does. It compares the whole rows without numid and username, which covers a right added
// later without a change here. The update policy on UserPower has "with check (true)" and leaves
// this part to the trigger. Inserts do not pass through it; they are judged by the policy
// quavik_add.
QString powerGuard()
{
    // The rights themselves change only with the right to assign rights;
    // the user administration may still follow a renamed user.
    return QStringLiteral(
        "create or replace function quavik_power_guard() returns trigger language plpgsql "
        "set search_path = pg_catalog, public, pg_temp as $$ begin "
        "if right(session_user::text, length(current_database()) + 1) <> "
        "'@' || current_database() then return new; end if; "
        "if quavik_session_login() is null then return new; end if; "
        "if (to_jsonb(new) - 'numid' - 'username') <> (to_jsonb(old) - 'numid' - 'username') "
        "and not quavik_has_right('PowerSetting') then "
        "raise exception '您没有权限分配的权限。' using errcode = '42501'; end if; "
        "return new; end $$;\n"
        "drop trigger if exists quavik_power_guard on UserPower;\n"
        "create trigger quavik_power_guard before update on UserPower "
        "for each row execute function quavik_power_guard();\n");
}

// A new user may find a role left by a removed one: it is reset to no login and no password. On a
// rename such a leftover is dropped instead, because the server cannot rename a role to a name in
// use. The other functions enable logins. Both that set a password also clear Pw and the row in
// quavik_pending, so the stored hash works once. Tries starts at 0 and a claim is refused from 5
// on; the row is locked while it is checked, so claims made at the same time are counted one after
// another.
QString roleKeeping()
{
    // A user's role follows the user: made (without login until a password
    // is set) with the user, renamed with the login name, disabled with the
    // user's removal. Only while the installation signs users in as roles.
    return QStringLiteral(
               "create table if not exists quavik_pending (NumID integer primary key, "
               "Tries integer not null default 0);\n"
               "create or replace function quavik_user_role() returns trigger language plpgsql") +
           kDefiner +
           QStringLiteral(
               "as $$ declare grp text := 'quavik_desks@' || current_database(); "
               "door text := 'quavik_first@' || current_database(); "
               "suffix text := '@' || current_database(); oldr text; newr text; "
               "begin "
               "if not exists (select 1 from pg_roles where rolname = grp) then return null; end if; "
               "if TG_OP <> 'INSERT' then oldr := old.LoginName || suffix; end if; "
               "if TG_OP <> 'DELETE' then newr := new.LoginName || suffix; "
               "if octet_length(newr) > 63 then raise exception "
               "'登陆名称太长：服务器上的用户名（登陆名称@数据库）最多 63 个字节。' "
               "using errcode = '22001'; end if; "
               "if newr in (grp, door) then raise exception '这个登陆名称留作系统使用，请换一个！' "
               "using errcode = '23505'; end if; end if; "
               "if TG_OP = 'UPDATE' and oldr = newr then return null; end if; "
               "if newr is not null and exists (select 1 from pg_roles where rolname = newr) then "
               "if not pg_has_role(newr, grp, 'member') or exists (select 1 from pg_roles "
               "where rolname = newr and rolsuper) then raise exception "
               "'服务器上已有同名的角色，这个登陆名称不能使用，请换一个！' using errcode = '23505'; "
               "end if; "
               "if TG_OP = 'UPDATE' and exists (select 1 from pg_roles where rolname = oldr) then "
               "execute format('drop role %I', newr); "
               "else execute format('alter role %I nologin password null', newr); end if; end if; "
               "if TG_OP = 'UPDATE' and exists (select 1 from pg_roles where rolname = oldr) then "
               "execute format('alter role %I rename to %I', oldr, newr); "
               "elsif newr is not null and not exists (select 1 from pg_roles where rolname = newr) "
               "then execute format('create role %I nologin in role %I', newr, grp); end if; "
               "if TG_OP = 'DELETE' then delete from quavik_pending where NumID = old.NumID; "
               "if exists (select 1 from pg_roles where rolname = oldr) then "
               "execute format('alter role %I nologin password null', oldr); end if; end if; "
               "return null; end $$;\n"
               "drop trigger if exists quavik_user_role on UserInfo;\n"
               "create trigger quavik_user_role after insert or update of LoginName or delete "
               "on UserInfo for each row execute function quavik_user_role();\n") +
           // The password reaches the server only as a SCRAM verifier; the
           // caller is the user, an administrator of that user, or the
           // server's administrator.
           QStringLiteral(
               "create or replace function quavik_set_password(p_user integer, p_verifier text) "
               "returns void language plpgsql") +
           kDefiner +
           QStringLiteral(
               "as $$ declare u record; begin "
               "if p_verifier is null or p_verifier !~ "
               "'^SCRAM-SHA-256\\$[0-9]+:[A-Za-z0-9+/]+={0,2}\\$[A-Za-z0-9+/]+={0,2}:[A-Za-z0-9+/]+={0,2}$' "
               "then raise exception '密码只能以 SCRAM-SHA-256 加密后交给服务器。' "
               "using errcode = '22023'; end if; "
               "select NumID, LoginName, Addr, UserLevel into u from UserInfo where NumID = p_user; "
               "if not found then raise exception '找不到这个用户，密码没有修改。' "
               "using errcode = 'P0002'; end if; "
               "if quavik_session_login() is not null then "
               "if quavik_my_id() is distinct from p_user and "
               "not quavik_may_manage(u.Addr, u.UserLevel) then "
               "raise exception '您无权修改这个用户的密码。' using errcode = '42501'; end if; "
               "elsif not exists (select 1 from pg_roles where rolname = session_user "
               "and (rolsuper or rolcreaterole)) then "
               "raise exception '您无权修改这个用户的密码。' using errcode = '42501'; end if; "
               "execute format('alter role %I login password %L', "
               "u.LoginName || '@' || current_database(), p_verifier); "
               "update UserInfo set Pw = null where NumID = p_user; "
               "delete from quavik_pending where NumID = p_user; end $$;\n") +
           // The first login of a user moved from a shared account: the
           // stored argon2id hash decides, without leaving the server. The
           // desk gets the hash's settings (costs and salt), computes the hash
           // of the typed password with them and hands it back with the new
           // verifier; five wrong answers close the way for that user.
           QStringLiteral(
               "create or replace function quavik_first_settings(p_login text) returns text "
               "language plpgsql stable") +
           kDefiner +
           QStringLiteral(
               "as $$ declare h text; begin "
               "select u.Pw into h from UserInfo u join quavik_pending p on p.NumID = u.NumID "
               "where u.LoginName = p_login and p.Tries < 5; "
               "if h is null or h !~ '^\\$argon2id\\$v=19\\$m=[0-9]+,t=[0-9]+,p=1\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+$' "
               "then return null; end if; "
               "return regexp_replace(h, '\\$[A-Za-z0-9+/]+$', ''); end $$;\n"
               "create or replace function quavik_first_claim(p_login text, p_hash text, "
               "p_verifier text) returns boolean language plpgsql") +
           kDefiner +
           QStringLiteral(
               "as $$ declare u record; begin "
               "if p_verifier is null or p_verifier !~ "
               "'^SCRAM-SHA-256\\$[0-9]+:[A-Za-z0-9+/]+={0,2}\\$[A-Za-z0-9+/]+={0,2}:[A-Za-z0-9+/]+={0,2}$' "
               "then return false; end if; "
               "select i.NumID, i.LoginName, i.Pw, p.Tries into u from UserInfo i "
               "join quavik_pending p on p.NumID = i.NumID where i.LoginName = p_login "
               "for update of p; "
               "if not found or u.Tries >= 5 then return false; end if; "
               "if p_hash is null or u.Pw is distinct from p_hash then "
               "update quavik_pending set Tries = Tries + 1 where NumID = u.NumID; "
               "return false; end if; "
               "execute format('alter role %I login password %L', "
               "u.LoginName || '@' || current_database(), p_verifier); "
               "update UserInfo set Pw = null where NumID = u.NumID; "
               "delete from quavik_pending where NumID = u.NumID; return true; end $$;\n");
}

// These policies have no effect until enable() switches row security on for their tables. The
// server joins ordinary policies of one command with "or" and adds restrictive ones with "and":
// quavik_delete_right is restrictive, so a deletion needs both the branch and the right. Each
// policy is dropped and made again, as "create policy" fails when the name exists.
QString policies()
{
    QString s;
    // Wrapped in a select of its own, the call is evaluated once for the statement; written bare,
    // it would run for each row tested.
    const QString super = QStringLiteral("(select quavik_is_super())");
    const QString branch = QStringLiteral("(select quavik_my_branch())");
    for (const BranchTable &t : kBranchTables) {
        // For GoodsInfo this gives ((select quavik_is_super()) or Addr = (select
        // quavik_my_branch())). The outer brackets are needed because the text is put directly
        // behind "using" and "with check".
        const QString cond =
            QStringLiteral("(%1 or %2 = %3)").arg(super, QLatin1String(t.column), branch);
        // Without a "for" clause the policy covers reading and all writes. "using" picks the rows
        // a desk sees or touches and "with check" tests the row as written, so a desk cannot move
        // a row of its own to another branch.
        s += QStringLiteral("drop policy if exists quavik_branch on %1;\n"
                            "create policy quavik_branch on %1 using %2 with check %2;\n")
                 .arg(QLatin1String(t.table), cond);
    }
    // Deletion needs its right, on top of the branch.
    s += QStringLiteral(
        "drop policy if exists quavik_delete_right on GoodsInfo;\n"
        "create policy quavik_delete_right on GoodsInfo as restrictive for delete "
        "using ((select quavik_has_right('DeleteRed')));\n");
    // Messages: their sender and their addressee, nobody else.
    const QString me = QStringLiteral("(select quavik_my_name())");
    // The policies choose the rows only. That an addressee changes nothing but LookState comes
    // from the column grant in enable(), so the two must be kept together. A session without a
    // user has a null name and matches no message.
    s += QStringLiteral(
             "drop policy if exists quavik_read on Message;\n"
             "create policy quavik_read on Message for select using (Sender = %1 or Addressee = %1);\n"
             "drop policy if exists quavik_send on Message;\n"
             "create policy quavik_send on Message for insert with check (Sender = %1);\n"
             "drop policy if exists quavik_mark on Message;\n"
             "create policy quavik_mark on Message for update using (Addressee = %1) "
             "with check (Addressee = %1);\n"
             "drop policy if exists quavik_remove on Message;\n"
             "create policy quavik_remove on Message for delete using (Sender = %1 or Addressee = %1);\n")
             .arg(me);
    // Users: everybody's name, branch and level are read (messages, lists);
    // written as the user administration's rules say.
    s += QStringLiteral(
        "drop policy if exists quavik_read on UserInfo;\n"
        "create policy quavik_read on UserInfo for select using (true);\n"
        "drop policy if exists quavik_add on UserInfo;\n"
        "create policy quavik_add on UserInfo for insert with check (quavik_may_manage(Addr, UserLevel));\n"
        "drop policy if exists quavik_change on UserInfo;\n"
        "create policy quavik_change on UserInfo for update using (quavik_may_manage(Addr, UserLevel)) "
        "with check (quavik_may_manage(Addr, UserLevel));\n"
        "drop policy if exists quavik_remove on UserInfo;\n"
        "create policy quavik_remove on UserInfo for delete using (quavik_may_manage(Addr, UserLevel));\n"
        "drop policy if exists quavik_read on UserPower;\n"
        "create policy quavik_read on UserPower for select using (NumID = (select quavik_my_id()) "
        "or (select quavik_is_super()) or exists (select 1 from UserInfo u where u.NumID = "
        "UserPower.NumID and u.Addr = (select quavik_my_branch())));\n"
        "drop policy if exists quavik_add on UserPower;\n"
        "create policy quavik_add on UserPower for insert with check (quavik_may_manage_user(NumID));\n"
        "drop policy if exists quavik_change on UserPower;\n"
        "create policy quavik_change on UserPower for update using (quavik_may_manage_user(NumID) "
        "or ((select quavik_has_right('PowerSetting')) and ((select quavik_is_super()) or exists "
        "(select 1 from UserInfo u where u.NumID = UserPower.NumID and u.Addr = "
        "(select quavik_my_branch()) and coalesce(u.UserLevel, '') <> 'Super')))) "
        "with check (true);\n"
        "drop policy if exists quavik_remove on UserPower;\n"
        "create policy quavik_remove on UserPower for delete using (quavik_may_manage_user(NumID));\n");
    // The settlement numbers: read by all, taken with the settlement right.
    s += QStringLiteral(
        "drop policy if exists quavik_read on SettleNumber;\n"
        "create policy quavik_read on SettleNumber for select using (true);\n"
        "drop policy if exists quavik_take on SettleNumber;\n"
        "create policy quavik_take on SettleNumber for insert with check "
        "((select quavik_has_right('SettleAccounts')));\n"
        "drop policy if exists quavik_next on SettleNumber;\n"
        "create policy quavik_next on SettleNumber for update using "
        "((select quavik_has_right('SettleAccounts'))) with check (true);\n"
        "drop policy if exists quavik_own on SavedSearch;\n"
        "create policy quavik_own on SavedSearch using (UserID = (select quavik_my_id())) "
        "with check (UserID = (select quavik_my_id()));\n");
    return s;
}

// Cuts a script into single statements for a caller that runs them one at a time. A ";" followed
// by a line feed inside a function body would cut the function in two, so bodies must go on with a
// space after each ";".
QStringList split(const QString &script)
{
    // Statements end at a line end after ";" (bodies keep their ";" inside a line).
    QStringList out;
    // "a;\nb;\n" gives "a" and "b": the separators go, and the empty rest behind the last one is
    // skipped.
    for (const QString &line : script.split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

// Returns the libpq connection behind an open Qt connection, or null when there is no driver or it
// belongs to another database system. The driver keeps the ownership, so the caller must not close
// it.
PGconn *pgConn(const QSqlDatabase &db)
{
    // The type name is checked before the cast because the variant's content is read as a raw
    // pointer. PGconn is another name for the struct pg_conn, and either may be the registered
    // type.
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(h.constData());
}

// to_regclass() gives null for an unknown name where a direct use would raise an error and spoil
// the running transaction. It finds views as well, and enable() uses it for both.
bool tableExists(const QSqlDatabase &db, const QString &table)
{
    return Sql::scalar(db, QStringLiteral("select to_regclass(?) is not null"), {table.toLower()})
        .toBool();
}

// Role names contain an "@" and cannot stand bare in a statement, and the server takes no bound
// parameter in the place of a name.
QString ident(const QSqlDatabase &db, const QString &name)
{
    return db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
}

} // namespace

// Gives "anna@db1" for the login "anna" and the database " db1 "; the login is not trimmed. Roles
// belong to the whole server, so the database part keeps equal logins of two databases apart. The
// SQL functions build the same name from current_database(), and both sides must stay alike.
QString roleName(const QString &login, const QString &database)
{
    return login + QLatin1Char('@') + database.trimmed();
}

// The role that carries the grants. Users' roles are members of it and inherit them, so rights are
// granted here once and not per user.
QString groupRole(const QString &database)
{
    return roleName(kGroupPrefix, database);
}

// The role signIn() uses for a user who still has to prove the old password. It is not a member of
// the group and gets only its own few grants from enable().
QString firstLoginRole(const QString &database)
{
    return roleName(kFirstPrefix, database);
}

// Counts bytes and not characters, as the server does: 20 Chinese characters take 60 bytes, and
// with "@db1" they make 64, one more than the 63 a role name may have.
bool fits(const QString &login, const QString &database)
{
    return roleName(login, database).toUtf8().size() <= kMaxRoleBytes;
}

// Returns nothing for another backend. The first statement uses "set local", which lasts until the
// end of the transaction and has no effect outside one, so the list belongs in a single
// transaction.
QStringList schemaStatements(Backend backend)
{
    if (backend != Backend::Postgres)
        return {};
    QStringList all;
    // The functions come first because the server resolves the calls in a policy when the policy
    // is created. The bodies of the trigger functions are resolved only when they run.
    all += split(functions());
    all += split(goodsGuard());
    all += split(powerGuard());
    all += split(roleKeeping());
    all += split(policies());
    // Made again over an older copy of itself, it drops what it makes; the
    // notices of dropping nothing stay off the administrator's screen.
    return QStringList{QStringLiteral("set local client_min_messages = warning")} + all;
}

// Tells whether this installation signs its users in as roles. enable() makes the group inside its
// transaction, so a failed move leaves this false.
bool active(const QSqlDatabase &db)
{
    // The driver is tested before the query because pg_roles exists only on PostgreSQL.
    if (!db.isOpen() || db.driverName() != QLatin1String("QPSQL"))
        return false;
    return Sql::scalar(db,
                       QStringLiteral("select exists (select 1 from pg_roles where rolname = "
                                      "'quavik_desks@' || current_database())"))
        .toBool();
}

// Turns the password into a SCRAM verifier on this side, so that the clear text does not appear in
// a statement. Throws DbError when the connection is not a PostgreSQL one or libpq fails.
QString scramVerifier(const QSqlDatabase &db, const QString &role, const QString &password)
{
    PGconn *conn = pgConn(db);
    if (!conn)
        throw DbError(QStringLiteral("没有连接到数据库服务器，无法加密密码。"));
    // The temporary byte arrays live until the end of this full expression, which is long enough
    // for the pointers passed to libpq.
    char *v = PQencryptPasswordConn(conn, password.toUtf8().constData(), role.toUtf8().constData(),
                                    "scram-sha-256");
    if (!v)
        throw DbError(QStringLiteral("密码无法加密：%1")
                          .arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
    // The text is copied first, as libpq allocated it and PQfreemem() has to release it. A
    // verifier is plain ASCII, so Latin-1 loses nothing.
    const QString out = QString::fromLatin1(v);
    PQfreemem(v);
    return out;
}

// Only prepares the verifier; whether the caller may change this password is decided on the server
// in quavik_set_password(). That function also gives the role its login, so a user who had none
// can sign in afterwards.
void setPassword(const QSqlDatabase &db, int userId, const QString &password)
{
    // signIn() refuses an empty password before it asks the server, so a user with one could not
    // get in.
    if (password.isEmpty())
        throw DbError(QStringLiteral("新密码不能为空，密码没有修改。"));
    const QString login =
        Sql::scalar(db, QStringLiteral("select LoginName from UserInfo where NumID = ?"), {userId})
            .toString();
    // A missing user and an empty login name both arrive here as an empty string.
    if (login.isEmpty())
        throw DbError(QStringLiteral("找不到这个用户，密码没有修改。"));
    // The name comes from the server and not from the settings, so that the role is the one the
    // SQL function builds from current_database().
    const QString database =
        Sql::scalar(db, QStringLiteral("select current_database()")).toString();
    Sql::exec(db, QStringLiteral("select quavik_set_password(?, ?)"),
              {userId, scramVerifier(db, roleName(login, database), password)});
}

// Can be run again: roles are made only where they are missing, grants may be repeated, and
// policies are dropped first. Roles, grants and policies are changed in one transaction, so an
// error on the way leaves commit() unreached. The functions and the table quavik_pending must
// exist already. Returns how many roles were made, how many users wait for their first login, and
// whether the shared account was shut.
Moved enable(const QSqlDatabase &db, const QString &sharedRole)
{
    if (db.driverName() != QLatin1String("QPSQL"))
        throw DbError(QStringLiteral("只有 PostgreSQL 服务器上的数据库才能让每个用户以自己的角色登录。"));
    const QString database = Sql::scalar(db, QStringLiteral("select current_database()")).toString();
    const QString me = Sql::scalar(db, QStringLiteral("select current_user")).toString();
    // Checked before anything is changed, so that the administrator reads the statement that helps
    // instead of the server's bare refusal at the first "create role".
    if (!Sql::scalar(db, QStringLiteral("select rolsuper or rolcreaterole from pg_roles where "
                                        "rolname = current_user"))
             .toBool())
        throw DbError(QStringLiteral("服务器角色 %1 不能创建角色：请服务器管理员执行 "
                                     "alter role %1 createrole，然后再试。")
                          .arg(me));
    const QString group = groupRole(database);
    const QString door = firstLoginRole(database);
    // Both prefixes have 12 characters, so this check covers the door as well. With the "@" 13
    // bytes are used, which leaves 50 for the database name.
    if (group.toUtf8().size() > kMaxRoleBytes)
        throw DbError(QStringLiteral("数据库名称太长，服务器角色名称最多 63 个字节。"));
    Moved moved;
    Transaction t(db);
    // "create role" knows no "if not exists", hence the lookup first here and for the roles below.
    if (!Sql::scalar(db, QStringLiteral("select exists (select 1 from pg_roles where rolname = ?)"),
                     {group})
             .toBool())
        Sql::exec(db, QStringLiteral("create role %1 nologin").arg(ident(db, group)));
    if (!Sql::scalar(db, QStringLiteral("select exists (select 1 from pg_roles where rolname = ?)"),
                     {door})
             .toBool())
        Sql::exec(db, QStringLiteral("create role %1 nologin").arg(ident(db, door)));
    const QString g = ident(db, group);
    const QString dbIdent = ident(db, database);
    // Every role is part of public and could connect through its default rights. From here on a
    // role needs a grant of its own, as the group and the door get next; another account that
    // relied on public needs one too.
    Sql::exec(db, QStringLiteral("revoke all on database %1 from public").arg(dbIdent));
    Sql::exec(db, QStringLiteral("grant connect, temporary on database %1 to %2").arg(dbIdent, g));
    Sql::exec(db, QStringLiteral("grant connect on database %1 to %2")
                      .arg(dbIdent, ident(db, door)));
    Sql::exec(db, QStringLiteral("revoke create on schema public from public"));
    Sql::exec(db, QStringLiteral("grant usage on schema public to %1").arg(g));
    Sql::exec(db, QStringLiteral("grant usage on schema public to %1").arg(ident(db, door)));
    // The desk's connection reads the schema version first, the door's too.
    Sql::exec(db, QStringLiteral("grant select on SchemaVersion to %1").arg(ident(db, door)));
    // For the server "all tables" includes the views. The grants made to the group and the door by
    // name are not touched by a revoke from public.
    Sql::exec(db, QStringLiteral("revoke all on all tables in schema public from public"));
    // The server lets public execute each new function by default, so without this the door could
    // call all of them.
    Sql::exec(db, QStringLiteral("revoke all on all functions in schema public from public"));
    // Covers the functions that exist at this moment. One added later is not included and needs
    // its own grant or another run of enable().
    Sql::exec(db, QStringLiteral("grant execute on all functions in schema public to %1").arg(g));
    // Must follow the grant on all functions, which has just included these two. Only the door is
    // to call them.
    Sql::exec(db, QStringLiteral("revoke execute on function quavik_first_settings(text), "
                                 "quavik_first_claim(text, text, text) from %1")
                      .arg(g));
    Sql::exec(db, QStringLiteral("grant execute on function quavik_first_settings(text), "
                                 "quavik_first_claim(text, text, text), quavik_session_login() to %1")
                      .arg(ident(db, door)));
    // An insert into a table whose number comes from a sequence calls nextval(), which needs usage
    // on that sequence besides the right on the table.
    Sql::exec(db, QStringLiteral("grant usage, select on all sequences in schema public to %1").arg(g));

    // What a desk may do with each table; what it may not is not granted.
    const QStringList fullTables = {
        QStringLiteral("GoodsInfo"),     QStringLiteral("querimony"),
        QStringLiteral("ConsignInfo"),   QStringLiteral("TransitInfo"),
        QStringLiteral("GDConsignInfo"), QStringLiteral("DeliverMode"),
        QStringLiteral("ArrivedInfo"),   QStringLiteral("setother"),
        QStringLiteral("stopcompany"),   QStringLiteral("curscode"),
        QStringLiteral("UnuserfulInfo"), QStringLiteral("DepartInfo"),
        QStringLiteral("EmployInfo"),    QStringLiteral("depart"),
        QStringLiteral("UserPower"),     QStringLiteral("SavedSearch"),
        QStringLiteral("Message")};
    // These grants open the table as a whole; which rows a desk reaches is left to the policies.
    // Tables this database does not have are skipped.
    for (const QString &table : fullTables)
        if (tableExists(db, table))
            Sql::exec(db, QStringLiteral("grant select, insert, update, delete on %1 to %2")
                              .arg(table, g));
    // Messages: the addressee marks them read, nobody rewrites them.
    Sql::exec(db, QStringLiteral("revoke update on Message from %1").arg(g));
    // The right on the whole table had to go first: a column grant adds to a wider one and does
    // not narrow it.
    Sql::exec(db, QStringLiteral("grant update (LookState) on Message to %1").arg(g));
    // Appended only: the deletion log and the backup record.
    Sql::exec(db, QStringLiteral("grant select, insert on DeleteInfo to %1").arg(g));
    for (const QString &table : {QStringLiteral("BackupLog"), QStringLiteral("SchemaVersion"),
                                 QStringLiteral("UserInfoview"), QStringLiteral("GoodsInfoSubView"),
                                 QStringLiteral("GoodsInfoView"), QStringLiteral("SignatoryInfo"),
                                 QStringLiteral("viewfinaceconfigtotal")})
        if (tableExists(db, table))
            Sql::exec(db, QStringLiteral("grant select on %1 to %2").arg(table, g));
    // No delete is granted, so a desk can count the numbers on but not remove them.
    if (tableExists(db, QStringLiteral("SettleNumber")))
        Sql::exec(db, QStringLiteral("grant select, insert, update on SettleNumber to %1").arg(g));
    if (tableExists(db, QStringLiteral("SignatoryImg")))
        Sql::exec(db, QStringLiteral("grant select, insert on SignatoryImg to %1").arg(g));
    // The database's generation: every change of a desk holds a share lock
    // on its row, which the server grants only to a role that may update
    // it; the policy lets the lock be taken and no new value be written, so
    // only the administration's restore raises it.
    if (tableExists(db, QStringLiteral("DbGeneration"))) {
        Sql::exec(db,
                  QStringLiteral("grant select, update (Generation) on DbGeneration to %1").arg(g));
        // The table's owner is not bound by row security, so the policies below hold for the desks
        // and not for an administrator who owns the table.
        Sql::exec(db, QStringLiteral("alter table DbGeneration enable row level security"));
        Sql::exec(db, QStringLiteral("drop policy if exists quavik_read on DbGeneration"));
        Sql::exec(db, QStringLiteral(
                          "create policy quavik_read on DbGeneration for select using (true)"));
        Sql::exec(db, QStringLiteral("drop policy if exists quavik_hold on DbGeneration"));
        Sql::exec(db, QStringLiteral("create policy quavik_hold on DbGeneration for update "
                                     "using (true) with check (false)"));
    }
    // Users: every column but the password hash.
    const QString userCols =
        QStringLiteral("LoginName, Department, Job, UserLevel, UserName, Addr");
    // With column grants a desk's "select *" on UserInfo fails, since it would include Pw; queries
    // must name their columns. NumID can be read but not set.
    Sql::exec(db, QStringLiteral("grant select (NumID, %1) on UserInfo to %2").arg(userCols, g));
    Sql::exec(db, QStringLiteral("grant insert (%1), update (%1), delete on UserInfo to %2")
                      .arg(userCols, g));

    for (const char *view : kInvokerViews)
        if (tableExists(db, QLatin1String(view)))
            Sql::exec(db, QStringLiteral("alter view %1 set (security_invoker = true)")
                              .arg(QLatin1String(view)));
    // This list has to match the tables in policies(). A table with a policy but without row
    // security is not filtered at all, and one with row security but no policy shows the desks no
    // rows.
    QStringList walled;
    for (const BranchTable &b : kBranchTables)
        walled << QLatin1String(b.table);
    walled << QStringLiteral("Message") << QStringLiteral("UserInfo") << QStringLiteral("UserPower")
           << QStringLiteral("SettleNumber") << QStringLiteral("SavedSearch");
    for (const QString &table : walled)
        if (tableExists(db, table))
            Sql::exec(db, QStringLiteral("alter table %1 enable row level security").arg(table));
    // An image has no branch column and follows its consignment. The inner select runs under the
    // reader's own policies on GoodsInfo, so image 7 is visible exactly when consignment 7 is.
    if (tableExists(db, QStringLiteral("SignatoryImg"))) {
        Sql::exec(db, QStringLiteral("alter table SignatoryImg enable row level security"));
        Sql::exec(db, QStringLiteral("drop policy if exists quavik_branch on SignatoryImg"));
        Sql::exec(db, QStringLiteral("create policy quavik_branch on SignatoryImg using (exists "
                                     "(select 1 from GoodsInfo g where g.NumID = SignatoryImg.NumID)) "
                                     "with check (exists (select 1 from GoodsInfo g where "
                                     "g.NumID = SignatoryImg.NumID))"));
    }

    // A role for every user who has none yet; those with a stored hash
    // claim theirs at their first login.
    QSqlQuery users = Sql::exec(db, QStringLiteral("select NumID, LoginName, Pw from UserInfo "
                                                   "order by NumID"));
    // The rows are copied out first because the loop below runs other statements on the same
    // connection.
    QList<std::tuple<int, QString, QString>> list;
    while (users.next())
        list.append({users.value(0).toInt(), users.value(1).toString(), users.value(2).toString()});
    users.finish();
    for (const auto &[id, login, pw] : list) {
        const QString role = roleName(login, database);
        // One name that is too long stops the whole move, so that no user is left without a role
        // when the shared account is shut below.
        if (!fits(login, database))
            throw DbError(QStringLiteral("登陆名称 %1 太长：服务器上的用户名（登陆名称@数据库）"
                                         "最多 63 个字节。请先改短它。")
                              .arg(login));
        const bool exists =
            Sql::scalar(db, QStringLiteral("select exists (select 1 from pg_roles where rolname = ?)"),
                        {role})
                .toBool();
        // A role from an earlier run is kept with its password. A new one cannot log in until the
        // user claims it or setPassword() is called for him.
        if (!exists) {
            Sql::exec(db, QStringLiteral("create role %1 nologin in role %2").arg(ident(db, role), g));
            ++moved.users;
        }
        const bool canLogIn =
            Sql::scalar(db, QStringLiteral("select rolcanlogin from pg_roles where rolname = ?"),
                        {role})
                .toBool();
        // A role that may log in has had its password set already, so its user is not sent through
        // the door again. A user with neither a login nor a stored hash stays locked out until
        // somebody sets a password.
        if (!canLogIn && Password::isHash(pw)) {
            // On a second run the row stays as it is, and with it the count of wrong answers.
            Sql::exec(db, QStringLiteral("insert into quavik_pending (NumID) values (?) "
                                         "on conflict (NumID) do nothing"),
                      {id});
            // Counts those still waiting, including users whose row was there before, while
            // moved.users counts only the roles made in this run.
            ++moved.pending;
        }
    }
    // The first-login door: no secret behind it, only the two functions
    // that check the old password's hash. Open while someone has to pass it.
    const int pending = Sql::scalar(db, QStringLiteral("select count(*) from quavik_pending")).toInt();
    // The count comes from the table and so includes users from earlier runs; a run that finds
    // nobody waiting shuts the door. The verifier stands in the text as a quoted literal because
    // "alter role" takes no bound parameters. It must be made from the same role and password that
    // signIn() opens the door with.
    if (pending > 0)
        Sql::exec(db, QStringLiteral("alter role %1 login connection limit 10 password %2")
                          .arg(ident(db, door), quoted(scramVerifier(db, door, door))));
    else
        Sql::exec(db, QStringLiteral("alter role %1 nologin").arg(ident(db, door)));

    // The account the desks shared loses what it could do, unless it is
    // the administrator's own (whose password the administrator changes).
    const QString shared = sharedRole.trimmed();
    // Nothing is done for an empty name, for the account that runs this, for a role the server
    // does not know, or for a superuser.
    if (!shared.isEmpty() && shared != me &&
        Sql::scalar(db, QStringLiteral("select exists (select 1 from pg_roles where rolname = ? "
                                       "and not rolsuper)"),
                    {shared})
            .toBool()) {
        const QString s = ident(db, shared);
        // Takes what was granted to the account by name; what it had through public went with the
        // revokes above.
        Sql::exec(db, QStringLiteral("revoke all on all tables in schema public from %1").arg(s));
        Sql::exec(db, QStringLiteral("revoke all on all sequences in schema public from %1").arg(s));
        Sql::exec(db, QStringLiteral("revoke all on all functions in schema public from %1").arg(s));
        Sql::exec(db, QStringLiteral("revoke all on database %1 from %2").arg(dbIdent, s));
        // Stops new logins only; sessions that are already open go on until they end.
        Sql::exec(db, QStringLiteral("alter role %1 nologin").arg(s));
        moved.sharedRevoked = true;
    }
    t.commit();
    return moved;
}

// Opens the connection called name as the user's own role. A wrong login or password comes back as
// Refused, any other failure as a DbError. First the typed password is tried directly; if that is
// refused on the main database, the old hash is checked through the door, the role gets the typed
// password, and the connection is opened again as the user. On success the open connection is left
// for the caller.
SignIn signIn(const ConnectionSettings &settings, const QString &name, bool images,
              const QString &login, const QString &password)
{
    ConnectionSettings s = settings;
    const Database::Kind kind = images ? Database::Kind::Images : Database::Kind::Main;
    // Gives true when the connection is open and false when the server refused the login;
    // everything else leaves by the exception. A false result therefore means that refused is
    // true.
    auto tryOpen = [&](const QString &role, const QString &pw, bool *refused) {
        s.userName = role;
        s.password = pw;
        QString error;
        if (Database::open(s, name, kind, &error))
            return true;
        // Asks for the existing connection without opening it again, as a new attempt would
        // replace the error.
        const QSqlError e = QSqlDatabase::database(name, false).lastError();
        // The reason may stand in the connection's error or in the message from Database::open(),
        // so both are searched.
        const QString text = e.text() + QLatin1Char(' ') + error;
        *refused = DbError::kindOf(e) == DbError::Kind::Login ||
                   text.contains(QLatin1String("password authentication failed")) ||
                   text.contains(QLatin1String("not permitted to log in")) ||
                   text.contains(QLatin1String("no password supplied")) ||
                   text.contains(QLatin1String("permission denied for database"));
        // An unreachable server must not look like a wrong password, and the door must not be
        // tried after it.
        if (!*refused)
            throw DbError(error.isEmpty() ? QStringLiteral("数据库连接失败。") : error);
        return false;
    };
    const QString database = settings.dataBase.trimmed();
    // A name the server cannot hold is nobody's: refused like a wrong password.
    if (login.isEmpty() || password.isEmpty() || !fits(login, database))
        return SignIn::Refused;
    bool refused = false;
    if (tryOpen(roleName(login, database), password, &refused))
        return SignIn::Connected;
    // The first login is done on the main database only, so a moved user has to be signed in there
    // before the images.
    if (images)
        return SignIn::Refused;

    // A user moved from the shared account: through the door, once.
    const QString door = firstLoginRole(database);
    bool doorShut = false;
    // With nobody waiting the door cannot log in, so for most mistyped passwords the attempt ends
    // here as a plain refusal.
    if (!tryOpen(door, door, &doorShut))
        return SignIn::Refused;
    bool claimed = false;
    {
        // The handle lives only in this block, so no copy of it is left when the connection is
        // closed and opened again under the same name.
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        // Empty when the login is unknown, not waiting, or has used up its five tries.
        const QString settingsText =
            Sql::scalar(db, QStringLiteral("select quavik_first_settings(?)"), {login}).toString();
        const QString proof = Password::hashWithSettings(settingsText, password);
        // Without a proof the claim is not sent, and no try is counted.
        if (!proof.isEmpty()) {
            // Made for the user's own role although the connection belongs to the door: the server
            // function stores it for that user.
            const QString verifier = scramVerifier(db, roleName(login, database), password);
            // On a match the server gives the role this password and its login, and deletes the
            // old hash. On a mismatch it counts one try and answers false.
            claimed = Sql::scalar(db, QStringLiteral("select quavik_first_claim(?, ?, ?)"),
                                  {login, proof, verifier})
                          .toBool();
        }
    }
    // The door's session has to end before the same connection name is opened with the user's
    // role.
    QSqlDatabase::database(name, false).close();
    if (!claimed)
        return SignIn::Refused;
    // Uses the password just stored, so a refusal here is not a typing mistake but a change on the
    // server in between.
    if (!tryOpen(roleName(login, database), password, &refused))
        return SignIn::Refused;
    return SignIn::FirstLogin;
}

// Returns the settings file for a desk without the whole [Len] section and without the user_name
// and password keys of the other sections, since each user now signs in with his own.
QByteArray deskIni(const QByteArray &original)
{
    // Line by line, so that every other setting stays as it was written.
    QList<QByteArray> out;
    bool inLen = false;
    // Splitting and joining at the same character keeps the line feeds as they were, including the
    // one at the end, and a carriage return stays part of its line.
    for (const QByteArray &raw : original.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Set anew at each section header, so skipping ends at the next one. Upper and lower
            // case make no difference: [LEN] is dropped as well.
            inLen = line.toLower().startsWith("[len]");
            if (inLen)
                continue;
        } else if (inLen) {
            continue;
        } else {
            // "Password = x" gives the key "password", so spaces around the name and its case do
            // not matter.
            const QByteArray key = line.left(line.indexOf('=')).trimmed().toLower();
            if (key == "user_name" || key == "password")
                continue;
        }
        // The untrimmed line is kept; the trimmed copy serves only for the comparisons.
        out << raw;
    }
    return out.join('\n');
}

} // namespace ServerRoles

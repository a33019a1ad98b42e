/*
 * Checks the two halves of password storage against each other: what hash produces must verify
 * with the same text alone, and a stored value that is not a complete hash must match nothing. The
 * two table-driven tests feed pairs of stored and typed text to verify, and the last test covers
 * salting.
 */
#include "Password.h"

#include <QTest>

class TestPassword : public QObject
{
    Q_OBJECT

private slots:
    void verifiesOnlyTheRightPassword_data();
    void verifiesOnlyTheRightPassword();
    void refusesStoredValuesThatAreNoHash_data();
    void refusesStoredValuesThatAreNoHash();
    void saltsEveryHash();
};

void TestPassword::verifiesOnlyTheRightPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");

    QTest::newRow("same") << "secret"
                          << "secret" << true;
    QTest::newRow("other case") << "secret"
                                << "Secret" << false;
    QTest::newRow("trailing blank") << "secret"
                                    << "secret " << false;
    QTest::newRow("empty typed") << "secret"
                                 << "" << false;
    // An empty password is hashed like another one, and empty typed text then matches it.
    QTest::newRow("empty password") << ""
                                    << "" << true;
    QTest::newRow("chinese") << "密码一二三"
                             << "密码一二三" << true;
    QTest::newRow("chinese other") << "密码一二三"
                                   << "密码一二" << false;
    QTest::newRow("quotes and backslash") << "a'b\"c\\d"
                                          << "a'b\"c\\d" << true;
}

void TestPassword::verifiesOnlyTheRightPassword()
{
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(bool, valid);

    const QString stored = Password::hash(password);
    QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
    // Every string contains the empty one, so without this guard the "empty password" row would
    // fail.
    if (!password.isEmpty())
        QVERIFY(!stored.contains(password));
    QCOMPARE(Password::verify(stored, typed), valid);
}

void TestPassword::refusesStoredValuesThatAreNoHash_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");

    // A plain-text value equal to what was typed must never count as a match.
    QTest::newRow("plain text") << "secret"
                                << "secret";
    // Stored and typed text are equal here, so a plain comparison would accept them.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("null") << QString() << QString();
    QTest::newRow("prefix only") << "$argon2id$"
                                 << "";
    // Forty characters keep the 10-character prefix, so the value starts like a hash while the
    // right password is typed.
    QTest::newRow("truncated hash") << Password::hash("secret").left(40) << "secret";
    // 310 characters in all, again behind a valid prefix.
    QTest::newRow("overlong") << "$argon2id$" + QString(300, QLatin1Char('a')) << "secret";
}

void TestPassword::refusesStoredValuesThatAreNoHash()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QVERIFY(!Password::verify(stored, typed));
}

void TestPassword::saltsEveryHash()
{
    const QString a = Password::hash("secret");
    const QString b = Password::hash("secret");
    // The texts differ, yet verify gets nothing but the stored and typed text, so the salt has to
    // travel inside the stored one.
    QVERIFY(a != b);
    QVERIFY(Password::verify(a, "secret"));
    QVERIFY(Password::verify(b, "secret"));
}

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"

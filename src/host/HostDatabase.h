#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace corvane {

// Opens the host's base database: a SQLite file, or a PostgreSQL server given as a URL
// postgresql://user:password@host:port/database, with a connect timeout of a few seconds and a
// statement timeout for the session. Throws std::runtime_error on failure.
QSqlDatabase openHostDatabase(const QString& connectionName, const QString& sqliteFile,
                              const QString& postgresUrl = QString());
// Whether a database setting (--database, CORVANE_DATABASE) names a PostgreSQL server rather
// than a SQLite file.
bool isServerUrl(const QString& database);
// Opens the database a setting names: a postgresql:// URL, or else a SQLite file.
QSqlDatabase openNamedDatabase(const QString& connectionName, const QString& database);

// Makes the tables the host keeps (catalogue, data types, project store) when they are
// missing, and fills the data types on first start.
void createHostSchema(QSqlDatabase& db);

// Runs a statement with its values bound in order; throws std::runtime_error on failure.
QSqlQuery runQuery(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
// The first value of the first row, or an invalid variant when there is no row.
QVariant queryValue(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});

// Empties the catalogue tables (tests start from a known state on a shared server).
void clearCatalogue(QSqlDatabase& db);

} // namespace corvane

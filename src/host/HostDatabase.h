#pragma once

#include <QSqlDatabase>
#include <QString>

namespace corvane {

// Opens the host's base database: a SQLite file, or a PostgreSQL server given as a URL
// postgresql://user:password@host:port/database. Throws std::runtime_error on failure.
QSqlDatabase openHostDatabase(const QString& connectionName, const QString& sqliteFile,
                              const QString& postgresUrl = QString());

// Makes the tables the host keeps (catalogue, data types, project store) when they are
// missing, and fills the data types on first start.
void createHostSchema(QSqlDatabase& db);

// Empties the catalogue tables (tests start from a known state on a shared server).
void clearCatalogue(QSqlDatabase& db);

} // namespace corvane

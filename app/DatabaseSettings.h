// Where the program keeps its books: the file ledgr.mdb (nothing to set), or
// a PostgreSQL database named in config.ini, section "database", key
// "server" (a libpq address such as
// "postgresql://shop:secret@192.168.1.10/ledgr"). The environment variable
// TALLYBROOK_DATABASE_URL, when set, wins over the file.
#pragma once

#include <QString>
#include <string>

// The server address config.ini names, "" when none.
std::string ConfiguredServer(const QString& exeDir, const QString& userDir);

// Points every connection made from now on at the configured server, if any;
// true when the books are on a server.
bool ChooseDatabase(const QString& exeDir, const QString& userDir);

// The folder of the running program (config.ini is looked for there first).
QString ProgramFolder();

// The windows' statements as the database server receives them.
#include <gtest/gtest.h>

#include "store/Server.h"
#include "store/SqlTranslate.h"

using store::TranslateServerSql;

TEST(ServerSql, literals_top_and_dates_translate_as_for_the_file)
{
    EXPECT_EQ(TranslateServerSql(R"(select top 10 spbm from spxx where bz = "it's" and xssj > #10/20/2013#)"),
              "select spbm from spxx where bz = 'it''s' and xssj > '2013-10-20' limit 10");
}

TEST(ServerSql, contains_matches_ignore_case)
{
    EXPECT_EQ(TranslateServerSql("select * from spxx where spmc like :name"), "select * from spxx where spmc ilike $1");
}

TEST(ServerSql, named_parameters_are_numbered_once_each_and_positional_ones_in_order)
{
    std::vector<std::string> names;
    EXPECT_EQ(TranslateServerSql("select :m, length(:m), ? from users where username = :u", &names),
              "select $1, length($1), $2 from users where username = $3");
    EXPECT_EQ(names, (std::vector<std::string>{":m", "?", ":u"}));
}

TEST(ServerSql, the_row_key_is_the_id_column)
{
    EXPECT_EQ(TranslateServerSql("update users set password=:p where rowid=:id"),
              "update users set password=$1 where id=$2");
}

TEST(ServerSql, day_range_on_a_formatted_time_becomes_a_range_of_the_stored_text)
{
    EXPECT_EQ(TranslateServerSql(
                  R"(select * from xssp where format(xssj,"yyyy-mm-dd") between "2013-10-01" and "2013-10-31")"),
              "select * from xssp where (xssj between '2013-10-01' and '2013-10-31 99')");
}

TEST(ServerSql, format_reads_the_fields_of_the_stored_time)
{
    std::string sql = TranslateServerSql(R"(select format(xssj,"yyyy-mm") from xssp)");
    EXPECT_NE(sql.find("rpad(substr(xssj, 1, 4), 4, '0') || '-' || rpad(substr(xssj, 6, 2), 2, '0')"),
              std::string::npos)
        << sql;
    EXPECT_EQ(sql.find("format("), std::string::npos) << sql;
}

TEST(ServerSql, a_subquery_in_from_gets_a_name_and_an_aliased_one_keeps_its_own)
{
    EXPECT_EQ(TranslateServerSql("select 0, * from (select * from g limit 3) union all select 1, * from (select 1)"),
              "select 0, * from (select * from g limit 3) as q1 union all select 1, * from (select 1) as q2");
    EXPECT_EQ(TranslateServerSql("select * from (select 1) t"), "select * from (select 1) t");
}

TEST(ServerSql, casts_to_integer_are_wide_and_transactions_map_to_the_servers)
{
    EXPECT_EQ(TranslateServerSql("select sum(cast(round(sj*gmsl*10000) as integer)) from xssp"),
              "select sum(cast(round(sj*gmsl*10000) as bigint)) from xssp");
    EXPECT_EQ(TranslateServerSql("begin immediate"), "begin");
    EXPECT_EQ(TranslateServerSql("begin"), "begin isolation level repeatable read");
}

TEST(ServerAddress, a_server_is_told_from_a_file_and_its_password_never_shown)
{
    EXPECT_TRUE(store::IsServerAddress("postgresql://shop@db.example/ledgr"));
    EXPECT_TRUE(store::IsServerAddress("host=/tmp/x dbname=ledgr"));
    EXPECT_FALSE(store::IsServerAddress("ledgr.mdb"));
    EXPECT_EQ(store::RedactedAddress("postgresql://shop:secret@db.example/ledgr"),
              "postgresql://shop:***@db.example/ledgr");
    EXPECT_EQ(store::RedactedAddress("host=db password=secret dbname=l"), "host=db password=*** dbname=l");
}

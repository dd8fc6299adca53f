// The whole table layer for the application: table declarations, opening
// and closing (table.h), the current record and field reads
// (record_read.h), append and delete (record_write.h), search by operator
// (record_locate.h) and key texts (field_key.h).
#pragma once

#include "tables/field_key.h"
#include "tables/record_locate.h"
#include "tables/record_read.h"
#include "tables/record_write.h"
#include "tables/table.h"
#include "runtime/error_numbers.h"

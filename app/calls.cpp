// The call discipline of the dictionary program over the return-point stack.
#include "app/calls.h"

#include "runtime/error_numbers.h"
#include "runtime/program.h"

void app_call(ReturnPoint point, void (*procedure)()) {
  return_push(point);
  procedure();
  if (return_pop() != point) error_exit(kErrorStackEmpty);
}

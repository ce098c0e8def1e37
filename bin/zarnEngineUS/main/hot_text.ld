/* Added to the default link: the hot text starts on a huge-page boundary
   with the first function of the program text and ends, on the next
   boundary, after the profiling veneer area. */
SECTIONS
{
  . = ALIGN(0x200000);
  PROVIDE_HIDDEN(__text_hot_begin = .);
}
INSERT BEFORE .text;

SECTIONS
{
  .vexo_veneer : { KEEP(*(.vexo_veneer)) }
  . = ALIGN(0x200000);
  PROVIDE_HIDDEN(__text_hot_end = .);
}
INSERT AFTER .text;

x
<!-- #include file="../outside.inc" -->
if x is not equal to 3 then
  1
else if x ≥ 2 and not (y contains "a") then
  {a:1, |b c|:{2, 3.5E+2}} & {d:missing value}
else
  item -1 of {1, 2} as text
end if

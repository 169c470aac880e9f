on addTwo(a, b)
  return a + b
end addTwo
to greet(who)
  "hi " & who
end
global g
set g to my addTwo(1, 2)
